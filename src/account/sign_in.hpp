#pragma once
// The browser sign-in: a loopback listener, the account server's authorisation
// page opened in the user's browser with a PKCE challenge (RFC 7636, S256) and a
// state, and the wait for the browser's redirect, which the page can stop.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "account/config.hpp"
#include "base/clock.hpp"
#include "base/result.hpp"

namespace zelk::account {

inline constexpr const char* browser_failed_text = "Le navigateur ne s’est pas ouvert.";
inline constexpr const char* sign_in_timeout_text = "Connexion abandonnée : le navigateur n’a pas répondu.";
inline constexpr std::chrono::seconds sign_in_limit{600};
inline constexpr std::chrono::milliseconds sign_in_cycle{150};

// The 64 bytes sent to every connection that brings no valid redirect.
inline constexpr std::string_view not_found_answer =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Unpadded Base64 with the URL-safe alphabet (RFC 4648, section 5).
std::string base64url(std::string_view bytes);
// 32 bytes from the system random source, encoded: 43 characters.
Result<std::string> random_code();
// base64url(SHA-256(verifier)).
std::string pkce_challenge(std::string_view verifier);

// The value after the first '=' of the first '&'-piece whose key is `key`.
std::optional<std::string_view> query_value(std::string_view query, std::string_view key);
// The code of a "GET /?..." request line carrying the expected state and a code
// of 43 URL-safe characters; nothing otherwise. No decoding of any kind.
std::optional<std::string> parse_sign_in_redirect(std::string_view expected_state, std::string line);

// base + "/autoriser?challenge=…&state=…&port=…"
std::string authorisation_address(const AccountConfig& config, std::string_view challenge, std::string_view state,
                                  unsigned port);
// The 303 answer to base + "/connecte" + suffix.
std::string see_other_answer(const AccountConfig& config, std::string_view suffix);

// Opens the address with the configured opener, or "Le navigateur ne s’est pas ouvert.".
Status open_in_browser(const AccountConfig& config, const std::string& address);

// True: signed in; false: stopped by account_cancel or a newer sign-in.
Result<bool> account_sign_in(const AccountConfig& config, Clock& clock, Sleeper& sleeper);
Result<bool> account_sign_in(const AccountConfig& config);

}  // namespace zelk::account
