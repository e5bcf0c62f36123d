/*
 * Keeps secrets in a map by target, with every store operation under one mutex. The members are
 * public so that tests can plant or clear entries directly, which bypasses the lock.
 */
#pragma once
// A token store in memory, for the tests that are not about the keyring.
#include <map>
#include <mutex>
#include <string>

#include "platform/token_store.hpp"

namespace zelk::testing {

class MemoryTokens final : public platform::TokenStore {
 public:
  std::optional<std::string> read(std::string_view target) override {
    std::lock_guard lock(mutex);
    auto it = entries.find(std::string(target));
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  Status write(std::string_view target, std::string_view secret) override {
    std::lock_guard lock(mutex);
    // Refused before the map is touched, so an earlier entry survives; reading and removing still
    // work.
    if (refuse_writes) return fail("the keyring is locked");
    entries[std::string(target)] = std::string(secret);
    return {};
  }
  void remove(std::string_view target) override {
    std::lock_guard lock(mutex);
    entries.erase(std::string(target));
  }

  std::mutex mutex;
  std::map<std::string, std::string> entries;
  bool refuse_writes = false;
};

}  // namespace zelk::testing
