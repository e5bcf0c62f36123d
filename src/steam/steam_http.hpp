#pragma once
// Requests to Steam's public services: the Web API, the store search and the two
// image servers of achievement icons. HTTPS only, no key or token sent.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "base/http.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace zelk::steam {

// Where Steam's services live. The product always uses the defaults; tests pass a
// value pointing at a loopback server.
struct SteamConfig {
  std::string web_api = "https://api.steampowered.com";
  std::string store = "https://store.steampowered.com";
  std::string shared_images = "https://shared.akamai.steamstatic.com";
  std::string community_images = "https://cdn.akamai.steamstatic.com";
  std::chrono::milliseconds deadline{20000};
  std::string extra_ca_pem;  // tests only, see http::ClientOptions
};

const SteamConfig& default_steam_config();

inline constexpr std::size_t steam_body_limit = 8u << 20;

// A client with the program's settings: user agent "Zelk/0.19.14", HTTPS only, one
// 20-second deadline per call, at most 10 redirects.
http::Client steam_agent(const SteamConfig& config = default_steam_config());

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// One GET of a JSON document: "Steam injoignable : " before the response, the
// client's text alone while reading the body, "réponse de Steam illisible : " for
// bytes that are not one JSON document.
Result<Json> steam_get_json(const std::string& url, const QueryPairs& pairs,
                            const SteamConfig& config = default_steam_config());

}  // namespace zelk::steam
