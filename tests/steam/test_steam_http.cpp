/*
 * Checks how a JSON request to Steam is built, sent and turned into either a value or one error
 * text. Scripted servers play Steam: a test registers its replies first, then calls with a config
 * made for that server. The wording of an error shows the stage that failed: "Steam injoignable"
 * when no usable answer came, "réponse de Steam illisible" when the body is refused as JSON, and
 * the client's bare text when reading the body breaks off.
 */
#include "steam/steam_http.hpp"

#include <gtest/gtest.h>

#include "steam_server_config.hpp"

namespace zelk::steam {
namespace {

using testing::Reply;
using testing::ScriptedServer;

TEST(SteamHttp, ProductDefaultsAreSteamsHttpsHostsWithTwentySeconds) {
  const SteamConfig& c = default_steam_config();
  for (const auto* base : {&c.web_api, &c.store, &c.shared_images, &c.community_images})
    EXPECT_TRUE(base->starts_with("https://"));
  EXPECT_EQ(c.deadline, std::chrono::seconds(20));
  EXPECT_TRUE(c.extra_ca_pem.empty());
  auto agent = steam_agent();
  EXPECT_EQ(agent.options().user_agent, "Zelk/0.19.14");
  EXPECT_EQ(agent.options().max_redirects, 10u);
  EXPECT_TRUE(agent.options().https_only);
  EXPECT_EQ(agent.options().deadline, std::chrono::seconds(20));
}

TEST(SteamHttp, SendsEncodedPairsAndReturnsTheValue) {
  ScriptedServer server;
  server.on("/svc/", Reply::json(R"({"a":[1,2]})"));
  // Unescaped, the & and = inside the first value would read as another pair; é travels as its two
  // UTF-8 bytes, C3 A9.
  auto got = steam_get_json(server.url("/svc/"), {{"term", "Tom & Jerry=1"}, {"l", "é"}}, config_for(server));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ((*got)["a"][1], 2);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query, "term=Tom%20%26%20Jerry%3D1&l=%C3%A9");
  EXPECT_EQ(seen[0].header("user-agent"), "Zelk/0.19.14");
}

TEST(SteamHttp, ErrorTexts) {
  ScriptedServer server;
  ScriptedServer plain(ScriptedServer::Scheme::http);
  // The body is valid JSON, so the error expected below can only come from the status.
  server.on("/404", Reply::json(R"({"fine":true})", 404));
  server.on("/500", Reply::status_only(500));
  server.on("/null", Reply::json("null"));
  server.on("/html", Reply::bytes("<html>hi</html>", "text/html"));
  server.on("/empty", Reply::bytes(""));
  // E9 is é in Latin-1, but before a quote it is not valid UTF-8.
  server.on("/latin1", Reply::bytes("\"caf\xE9\""));
  // Well formed, so it is the depth of 200 nested arrays that gets refused.
  server.on("/deep", Reply::json(std::string(200, '[') + std::string(200, ']')));
  // The limit is 8 << 20 = 8388608 bytes: two quotes and 8388606 letters fill it exactly, and the
  // next reply is one byte longer.
  server.on("/exact", Reply::json("\"" + std::string((8u << 20) - 2, 'a') + "\""));
  server.on("/over", Reply::json("\"" + std::string((8u << 20) - 1, 'a') + "\""));
  server.on("/to-http", Reply::redirect(plain.url("/x")));
  server.on("/loop", Reply::redirect("/loop"));
  auto call = [&](const char* path) { return steam_get_json(server.url(path), {{"k", "v"}}, config_for(server)); };

  EXPECT_EQ(call("/404").error(), "Steam injoignable : http status: 404");
  EXPECT_EQ(call("/500").error(), "Steam injoignable : http status: 500");
  // A JSON null is a value, not a failure.
  ASSERT_TRUE(call("/null"));
  EXPECT_TRUE(call("/null")->is_null());
  EXPECT_TRUE(call("/html").error().starts_with("réponse de Steam illisible : ")) << call("/html").error();
  EXPECT_TRUE(call("/empty").error().starts_with("réponse de Steam illisible : "));
  EXPECT_TRUE(call("/latin1").error().starts_with("réponse de Steam illisible : "));
  EXPECT_TRUE(call("/deep").error().starts_with("réponse de Steam illisible : "));
  EXPECT_TRUE(call("/exact").has_value());
  EXPECT_EQ(call("/over").error(), "the response body is larger than request limit: 8388608");
  EXPECT_EQ(call("/to-http").error(), "Steam injoignable : configured for https only: " + plain.url("/x"));
  EXPECT_EQ(call("/loop").error(), "Steam injoignable : too many redirects");
  // The redirect to plain http is refused before any request reaches that server.
  EXPECT_EQ(plain.request_count(), 0u);

  auto down = steam_get_json(unreachable_config().web_api + "/x", {{"k", "v"}}, unreachable_config());
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().starts_with("Steam injoignable : ")) << down.error();
  // The reason after the prefix depends on the system, so only its presence is checked.
  EXPECT_GT(down.error().size(), std::string("Steam injoignable : ").size());
}

TEST(SteamHttp, StalledBodyFailsWithTheClientTextAlone) {
  ScriptedServer server;
  server.on("/stall-body", Reply::stalled(Reply::Stall::after_headers));
  server.on("/stall-head", Reply::stalled(Reply::Stall::before_headers));
  const auto config = config_for(server, std::chrono::milliseconds(600));
  // The headers have arrived, so the deadline strikes while the body is read and no prefix is
  // added; the next call never gets that far.
  EXPECT_EQ(steam_get_json(server.url("/stall-body"), {{"k", "v"}}, config).error(), "timeout: global");
  EXPECT_EQ(steam_get_json(server.url("/stall-head"), {{"k", "v"}}, config).error(),
            "Steam injoignable : timeout: global");
}

}  // namespace
}  // namespace zelk::steam
