/*
 * Runs the store search against a scripted server and checks the request it sends and the items it
 * keeps from the reply. A reply of an unexpected shape counts as no items, while a failed request
 * is passed on as an error.
 */
#include "steam/store_search.hpp"

#include <gtest/gtest.h>

#include "steam_server_config.hpp"

namespace zelk::steam {
namespace {

using testing::Reply;
using testing::ScriptedServer;

TEST(StoreSearch, GivesTheAppsInTheServicesOrder) {
  ScriptedServer server;
  // Three of the eight survive. The type must be exactly "app", the name a string (even an empty
  // one) and the id a number that fits 32 bits: 4294967296 is one too many. Names keep their outer
  // spaces.
  server.on("/api/storesearch/", Reply::json(R"({"total":7,"items":[
    {"type":"app","name":"Portal 2","id":620,"price":{"final":999}},
    {"type":"App","name":"Capital","id":1},
    {"type":"game","name":"Other","id":2},
    {"type":"app","name":"Text id","id":"440"},
    {"type":"app","name":null,"id":3},
    {"type":"app","name":"","id":4},
    {"type":"app","name":"Too big","id":4294967296},
    {"type":"app","name":" Portal ","id":400}
  ]})"));
  auto items = steam_store_search("Tom & Jerry", config_for(server));
  ASSERT_TRUE(items) << items.error();
  const std::vector<StoreItem> want = {{620, "Portal 2"}, {4, ""}, {400, " Portal "}};
  EXPECT_EQ(*items, want);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/api/storesearch/");
  EXPECT_EQ(seen[0].query, "term=Tom%20%26%20Jerry&cc=us&l=english");
}

TEST(StoreSearch, OtherShapesGiveNoItems) {
  ScriptedServer server;
  for (const char* body : {"[]", R"({"total":0})", R"({"items":{}})", "3"}) {
    // Registering the same path again replaces the reply of the round before.
    server.on("/api/storesearch/", Reply::json(body));
    auto items = steam_store_search("", config_for(server));
    ASSERT_TRUE(items) << body;
    EXPECT_TRUE(items->empty()) << body;
  }
  EXPECT_EQ(server.requests().back().query, "term=&cc=us&l=english");
}

TEST(StoreSearch, FailuresKeepTheRequestText) {
  auto down = steam_store_search("portal", unreachable_config());
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().starts_with("Steam injoignable : "));
}

}  // namespace
}  // namespace zelk::steam
