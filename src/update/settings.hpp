#pragma once
// Where updates come from and who signs them.
#include <chrono>
#include <string>

#include "base/result.hpp"

namespace zelk::update {

struct Settings {
  // The update server: scheme and host, no trailing slash ("https://maj.zelk.fr").
  std::string base;
  // The signer's Ed25519 public key: 44 Base64 characters and a line feed.
  std::string public_key;
  // One more certificate authority (PEM) trusted beside the system store. Empty in
  // the product; the test tool sets it for a loopback server.
  std::string extra_ca_pem;
  // How long the server may send nothing before a request gives up on it; tests
  // shorten it.
  std::chrono::milliseconds silence_limit{std::chrono::seconds(30)};
};

// The build's own server and key.
const Settings& built_in_settings();

// What the update commands use: the built-in settings unless a tool chose others
// before the commands were wired.
const Settings& active_settings();
void use_settings(Settings settings);

// The base must be "https://" and a host, without a trailing slash.
Status check_base(const std::string& base);

}  // namespace zelk::update
