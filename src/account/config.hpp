#pragma once
// What the account code needs to know of its surroundings: the server's base
// address, the keyring, how the browser opens, and the request time limit. The
// program runs with the built-in configuration; tests and zelkctl build their own.
#include <chrono>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "platform/token_store.hpp"

namespace zelk::account {

struct AccountConfig {
  // Scheme and host, no trailing slash.
  std::string base;
  platform::TokenStore* tokens = nullptr;
  // Opens an address in the user's browser without waiting for it; the error is
  // the opener's own text (the caller words the user's message).
  std::function<Status(const std::string& address)> open_address;
  std::chrono::milliseconds time_limit{15000};
  // Tests only: one more trusted certificate authority (PEM).
  std::string extra_ca_pem;
};

// The configuration the commands and the presence thread use: the built-in one,
// unless a tool replaced it before the first command.
const AccountConfig& account_config();
void set_account_config(AccountConfig config);

}  // namespace zelk::account
