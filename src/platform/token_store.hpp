#pragma once
// Secrets kept in the desktop keyring (the Secret Service, through libsecret), one
// per target name, under a schema of our own. There is no file fallback: with no
// keyring running nothing is read and nothing can be stored.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelk::platform {

class TokenStore {
 public:
  virtual ~TokenStore() = default;
  // The stored bytes, or nothing (no entry, no keyring, an entry in a locked
  // keyring, any failure). Never asks the user anything, so a background thread
  // may call it.
  virtual std::optional<std::string> read(std::string_view target) = 0;
  // Whether the keyring answers at all; the error is its own description. Asks
  // the user nothing.
  virtual Status reachable() { return {}; }
  // Replaces the entry of `target`; the error is the keyring's own description.
  // A locked keyring may ask the user to unlock it: call it only on the user's
  // own action.
  virtual Status write(std::string_view target, std::string_view secret) = 0;
  // Removes the entry; a missing entry or a failure changes nothing.
  virtual void remove(std::string_view target) = 0;
};

// The desktop keyring; never destroyed.
TokenStore& desktop_keyring();

// The schema name under which the entries are filed, with the attribute "target".
inline constexpr const char* keyring_schema_name = "fr.zelk.Token";

}  // namespace zelk::platform
