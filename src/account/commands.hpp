#pragma once
// The bodies of the account commands: whether a token is stored, the account
// page in the browser, and one action at the account server.
#include <optional>
#include <string>

#include "account/config.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace zelk::account {

struct AccountState {
  bool open = true;
  bool signed_in = false;
};

AccountState account_state(const AccountConfig& config);
Json serialize_account_state(const AccountState& state);  // {"open":…,"signed_in":…}

Status account_site(const AccountConfig& config);

// 1 to 20 ASCII letters, digits, '-' or '_'.
bool is_pseudo(const std::string& who);

// The action's answer with its objects' members in key order, or the error text.
Result<Json> account(const AccountConfig& config, const std::string& action, const std::optional<std::string>& who,
                     const std::optional<Json>& data);

}  // namespace zelk::account
