#pragma once
// The only road to the account server: one exchange per call, a fresh client each
// time, the stored token as a bearer token, and the server's error codes as
// French sentences.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "account/config.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace zelk::account {

inline constexpr const char* account_user_agent = "Zelk/0.19.14";
inline constexpr std::size_t account_body_limit = 1u << 20;

inline constexpr const char* no_answer_text = "Le serveur des comptes ne répond pas : réessaie plus tard.";
inline constexpr const char* signed_out_text = "Tu as été déconnecté : connecte-toi de nouveau.";
inline constexpr const char* refused_text = "Le serveur des comptes a refusé : réessaie plus tard.";
inline constexpr const char* no_member_text = "Aucun membre ne porte ce pseudo.";

struct AccountAnswer {
  std::uint16_t status = 0;
  Json body;
};

// One exchange with `base` + "/api/" + `path`. A body goes only with "POST", as
// compact JSON with keys in byte order ("null" when none is given).
Result<AccountAnswer> account_call(const AccountConfig& config, std::string_view method, std::string_view path,
                                   const std::optional<std::string>& token, const std::optional<Json>& body);

// The authenticated request: the body of a 200 answer, or the sentence for the
// answer's error code. A 401 answer forgets the stored token.
Result<Json> account_request(const AccountConfig& config, std::string_view method, std::string_view path,
                             const std::optional<Json>& body = std::nullopt);

std::string account_error_text(std::string_view code);

// A JSON integer from 1 to 2^63-1 (no fraction, no exponent); false for null.
bool is_positive_i64(const Json* value);

// A copy whose objects list their members in ascending byte order of their keys,
// at every depth: the order in which every object we send or hand on is written.
Json sorted_json(const Json& value);

}  // namespace zelk::account
