/*
 * Trades a sign-in code for an account token and keeps that token in the keyring behind
 * config.tokens. Reading, storing and deleting share one entry name built from the server's base,
 * and nothing is cached here. A null config.tokens means no keyring: reads give nothing, deletion
 * does nothing, and storing or probing fails with a text.
 */
#include "account/token.hpp"

#include "account/requests.hpp"
#include "base/text.hpp"

namespace zelk::account {

bool is_token_form(std::string_view text) {
  if (text.size() != 43) return false;
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Read, write and remove must agree on this name: a changed prefix would leave tokens already
// stored out of reach.
std::string credential_target(const AccountConfig& config) { return "Zelk " + config.base; }

std::optional<std::string> read_token(const AccountConfig& config) {
  if (!config.tokens) return std::nullopt;
  auto bytes = config.tokens->read(credential_target(config));
  if (!bytes || bytes->empty() || !text::is_valid_utf8(*bytes) || !is_token_form(*bytes)) return std::nullopt;
  return bytes;
}

// The form is not checked here, and read_token treats a malformed entry as absent, so a caller
// checks it first.
Status store_token(const AccountConfig& config, std::string_view token) {
  if (!config.tokens) return fail("Le trousseau du bureau n’a pas gardé la connexion : no keyring");
  auto written = config.tokens->write(credential_target(config), token);
  if (!written) return fail("Le trousseau du bureau n’a pas gardé la connexion : " + written.error());
  return {};
}

Status token_store_reachable(const AccountConfig& config) {
  if (!config.tokens) return fail(std::string(keyring_unreachable_text) + "no keyring");
  auto reached = config.tokens->reachable();
  if (!reached) return fail(keyring_unreachable_text + reached.error());
  return {};
}

void delete_token(const AccountConfig& config) {
  if (config.tokens) config.tokens->remove(credential_target(config));
}

Status exchange_code(const AccountConfig& config, const std::string& code, const std::string& verifier) {
  Json body = Json::object();
  body["code"] = code;
  body["verifier"] = verifier;
  AccountAnswer answer = ZELK_TRY(account_call(config, "POST", "jeton", std::nullopt, body));
  if (answer.body.is_object()) {
    auto token = answer.body.find("token");
    // Each test guards the next: end() must not be dereferenced, nor get_ref called on a value
    // that is not a string. A 200 answer with a malformed token goes on to the error below.
    if (token != answer.body.end() && token->is_string() && answer.status == 200 &&
        is_token_form(token->get_ref<const std::string&>()))
      return store_token(config, token->get_ref<const std::string&>());
  }
  std::string error;
  if (answer.body.is_object()) {
    auto e = answer.body.find("error");
    if (e != answer.body.end() && e->is_string()) error = e->get<std::string>();
  }
  return fail(account_error_text(error));
}

}  // namespace zelk::account
