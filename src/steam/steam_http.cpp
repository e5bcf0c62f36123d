/*
 * Sends one GET to a Steam service and parses the body as JSON. Each request builds its own client
 * from the given config, and failures come back as error text for the caller to pass on.
 */
#include "steam/steam_http.hpp"

#include "base/version.hpp"

namespace zelk::steam {

const SteamConfig& default_steam_config() {
  // Created on first use and never destroyed, so the reference stays valid even while other
  // statics are torn down at exit.
  static const auto* config = new SteamConfig;
  return *config;
}

http::Client steam_agent(const SteamConfig& config) {
  http::ClientOptions options;
  options.user_agent = "Zelk/" + std::string(program_version);
  options.deadline = config.deadline;
  options.max_redirects = 10;
  options.https_only = true;
  options.extra_ca_pem = config.extra_ca_pem;
  return http::Client(std::move(options));
}

Result<Json> steam_get_json(const std::string& url, const QueryPairs& pairs, const SteamConfig& config) {
  http::Client client = steam_agent(config);
  auto response = client.get(http::with_query(url, pairs), steam_body_limit);
  if (!response) {
    // Only errors of the request stage get the prefix; later ones keep the client's wording.
    if (response.error().stage == http::Error::Stage::request)
      return fail("Steam injoignable : " + response.error().text);
    return fail(response.error().text);
  }
  auto value = parse_json(response->body, lenient_json());
  if (!value) return fail("réponse de Steam illisible : " + value.error());
  return std::move(*value);
}

}  // namespace zelk::steam
