/*
 * Holds the one account configuration of the process, built on first use and replaceable through
 * set_account_config. Both functions take the same mutex, but the reference handed out is read
 * without it, which works because a stored configuration is const.
 */
#include "account/config.hpp"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/browser.hpp"

#ifndef ZELK_ACCOUNT_BASE
#define ZELK_ACCOUNT_BASE "https://compte.zelk.fr"
#endif

namespace zelk::account {
namespace {

AccountConfig built_in_config() {
  AccountConfig config;
  config.base = ZELK_ACCOUNT_BASE;
  config.tokens = &platform::desktop_keyring();
  config.open_address = [](const std::string& address) { return platform::open_uri_in_browser(address); };
  return config;
}

struct Holder {
  std::mutex mutex;
  std::shared_ptr<const AccountConfig> config;
};

Holder& holder() {
  // Never deleted, so a thread still running at exit can go on using the mutex.
  static auto* h = new Holder;
  return *h;
}

}  // namespace

const AccountConfig& account_config() {
  Holder& h = holder();
  std::lock_guard lock(h.mutex);
  if (!h.config) h.config = std::make_shared<const AccountConfig>(built_in_config());
  // A replaced configuration is kept alive for the life of the process, so a
  // reference handed out earlier never dangles.
  return *h.config;
}

void set_account_config(AccountConfig config) {
  Holder& h = holder();
  std::lock_guard lock(h.mutex);
  static auto* kept = new std::vector<std::shared_ptr<const AccountConfig>>;
  // A caller that fetched its reference before the swap goes on with the old values.
  if (h.config) kept->push_back(h.config);
  h.config = std::make_shared<const AccountConfig>(std::move(config));
}

}  // namespace zelk::account
