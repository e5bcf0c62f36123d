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
  // The stored bytes, or nothing (no entry, no keyring, any failure).
  virtual std::optional<std::string> read(std::string_view target) = 0;
  // Replaces the entry of `target`; the error is the keyring's own description.
  virtual Status write(std::string_view target, std::string_view secret) = 0;
  // Removes the entry; a missing entry or a failure changes nothing.
  virtual void remove(std::string_view target) = 0;
};

// The desktop keyring; never destroyed.
TokenStore& desktop_keyring();

// The schema name under which the entries are filed, with the attribute "target".
inline constexpr const char* keyring_schema_name = "fr.zelk.Token";

}  // namespace zelk::platform
