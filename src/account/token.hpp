#pragma once
// The account token: 43 characters of the URL-safe Base64 alphabet, kept only in
// the desktop keyring under "Zelk " + the server's base address, and read afresh
// before every use so that a deletion on one thread reaches all the others.
#include <optional>
#include <string>
#include <string_view>

#include "account/config.hpp"
#include "base/result.hpp"

namespace zelk::account {

bool is_token_form(std::string_view text);

// "Zelk {base}": another server has another entry.
std::string credential_target(const AccountConfig& config);

// Nothing for every failure, and for an entry that is not of the token form
// (which is left as it is).
std::optional<std::string> read_token(const AccountConfig& config);
Status store_token(const AccountConfig& config, std::string_view token);
void delete_token(const AccountConfig& config);

inline constexpr const char* keyring_unreachable_text =
    "Le trousseau du bureau ne répond pas, la connexion ne pourrait pas être gardée : ";
// Whether a token could be stored: checked before a sign-in spends its one-time
// code, which a keyring that cannot keep the token would waste.
Status token_store_reachable(const AccountConfig& config);

// Trades the sign-in code and verifier for a token at "jeton" and stores it.
Status exchange_code(const AccountConfig& config, const std::string& code, const std::string& verifier);

}  // namespace zelk::account
