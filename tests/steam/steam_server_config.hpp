#pragma once
// Steam's services all pointed at one scripted loopback server.
#include <chrono>

#include "steam/steam_http.hpp"
#include "support/https_server.hpp"

namespace zelk::steam {

inline SteamConfig config_for(const testing::ScriptedServer& server,
                              std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
  SteamConfig c;
  c.web_api = server.base_url();
  c.store = server.base_url();
  c.shared_images = server.base_url() + "/shared";
  c.community_images = server.base_url() + "/community";
  c.deadline = deadline;
  c.extra_ca_pem = testing::test_ca_pem();
  return c;
}

// Every service on a port where nothing listens.
inline SteamConfig unreachable_config() {
  SteamConfig c;
  const std::string base = "https://127.0.0.1:" + std::to_string(testing::closed_port());
  c.web_api = c.store = c.shared_images = c.community_images = base;
  c.extra_ca_pem = testing::test_ca_pem();
  return c;
}

}  // namespace zelk::steam
