/*
 * Checks where achievement definitions come from: the web API, played by a scripted server, is
 * asked first, and a binary schema file in the temporary Steam folder answers when that request
 * fails. Both sources must end in the same SteamDef records, with text, icon, numeric id and
 * hidden flag. When both fail, the web API's error is the one reported.
 */
#include "steam/schema.hpp"

#include <gtest/gtest.h>

#include "steam/install.hpp"
#include "steam_server_config.hpp"
#include "support/steam_kv_writer.hpp"
#include "support/temp_home.hpp"

namespace zelk::steam {
namespace {

using testing::Reply;
using testing::ScriptedServer;

// An entry survives only with a whole-number internal_key from 0 to 4294967295; 3.0, the text 5
// and -1 are dropped. Only a real true counts as archived or hidden, so "yes" keeps ACH_KEEP and 1
// leaves ACH_BLANK visible. A blank or non-text localized_name gives way to the trimmed
// internal_name.
const char* const web_reply = R"({"response":{"achievements":[
  {"internal_name":"ACH_WIN","localized_name":" Gagner ","localized_desc":" Finir le jeu ","hidden":true,"icon":" a1.jpg ","internal_key":775},
  {"internal_name":"ACH_ARCH","localized_name":"Archivé","archived":true,"internal_key":1},
  {"internal_name":"ACH_KEEP","localized_name":"Gardé","archived":"yes","internal_key":2},
  {"internal_name":"  ACH_BLANK ","localized_name":"   ","hidden":1,"internal_key":3},
  {"localized_name":"neg","internal_key":-1},
  {"localized_name":"float","internal_key":3.0},
  {"localized_name":"big","internal_key":4294967296},
  {"localized_name":"text key","internal_key":"5"},
  {"localized_name":"none"},
  "not an object",
  {"localized_name":42,"internal_name":"ACH_NUM","internal_key":4294967295}
]}})";

// A local schema with one achievement per interesting case.
std::string local_schema() {
  // Each section() stays open until its end(), so the number of end() calls sets where the next
  // entry lands.
  testing::KvWriter w;
  w.section("440").section("stats");
  w.section("3").section("bits");
  // The id is the stat number times 256 plus the bit number: 3 * 256 + 7 = 775.
  w.section("7").text("name", "ACH_LOCAL").section("display");
  w.section("name").text("english", "Local win").text("FRENCH", "Victoire locale").end();
  // The empty French text counts as missing, so the French result takes the English description.
  w.section("desc").text("french", "").text("english", "Win locally").end();
  w.text("hidden", "1").text("icon", "local.png").end().end();
  // Here the name is plain text instead of a section per language. The number 1 does not hide an
  // achievement, while the text 1 above does.
  w.section("8")
      .text("name", "ACH_NUMBER_HIDDEN")
      .section("display")
      .text("name", "Plain")
      .int32("hidden", 1)
      .end()
      .end();
  // Without any name the achievement is still kept, with an empty one, as id 777.
  w.section("9").section("display").text("icon", "x.png").end().end();
  // Bit numbers stop at 255: 3 * 256 + 256 = 1024 would be the id of stat 4, bit 0.
  w.section("256").text("name", "BIG_BIT").section("display").text("name", "no").end().end();
  w.section("10").end();  // a bit section without children
  w.end().end();          // bits, stat 3
  // 16777216 * 256 is 4294967296, one more than a 32-bit id can hold.
  w.section("16777216").section("bits").section("0").section("display").text("name", "too big").end().end().end().end();
  w.section("+4").section("bits").section("0").text("name", "ACH_PLUS").end().end().end();  // no display
  w.end().end();                                                                            // stats, root
  return w.finish();
}

TEST(Schema, WebApiDefinitionsInFrench) {
  ScriptedServer server;
  server.on("/IPlayerService/GetGameAchievements/v1/", Reply::json(web_reply));
  auto defs = fetch_steam_achievements(440, "french", config_for(server));
  ASSERT_TRUE(defs) << defs.error();
  const std::vector<SteamDef> want = {
      {"Gagner", "Finir le jeu", "a1.jpg", 775, true},
      {"Gardé", "", "", 2, false},
      {"ACH_BLANK", "", "", 3, false},
      {"ACH_NUM", "", "", 4294967295u, false},
  };
  EXPECT_EQ(*defs, want);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query, "appid=440&language=french");
}

TEST(Schema, ReplyWithoutAchievementsIsEmptyAndTheLocalFileStaysUnread) {
  testing::TempHome home;
  // The local file is complete, so an empty result proves that a reply without achievements counts
  // as an answer and does not trigger the fallback.
  testing::write_file(home.root() / ".steam/steam/appcache/stats/UserGameStatsSchema_440.bin", local_schema());
  ScriptedServer server;
  server.on("/IPlayerService/GetGameAchievements/v1/", Reply::json(R"({"response":{}})"));
  auto defs = fetch_steam_achievements(440, "french", config_for(server));
  ASSERT_TRUE(defs);
  EXPECT_TRUE(defs->empty());
  for (const char* body : {"[1,2]", "null", R"({"response":{"achievements":{}}})"}) {
    EXPECT_TRUE(web_api_definitions(*parse_json(body)).empty()) << body;
  }
}

TEST(Schema, ServerDownUsesTheLocalSchema) {
  testing::TempHome home;
  testing::write_file(home.root() / ".steam/steam/appcache/stats/UserGameStatsSchema_440.bin", local_schema());
  // The fallback finds the schema through this folder, so the test stops here if the temporary
  // home is not recognised.
  ASSERT_TRUE(steam_folder());
  auto defs = fetch_steam_achievements(440, "french", unreachable_config());
  ASSERT_TRUE(defs) << defs.error();
  const std::vector<SteamDef> want = {
      {"Victoire locale", "Win locally", "local.png", 775, true},
      {"Plain", "", "", 776, false},
      {"", "", "x.png", 777, false},
  };
  EXPECT_EQ(*defs, want);

  ScriptedServer server;
  server.on("/IPlayerService/GetGameAchievements/v1/", Reply::status_only(503));
  // An error status leads to the local file just as a dead connection does. The schema has no
  // German text, so English stands in.
  auto on_error = fetch_steam_achievements(440, "german", config_for(server));
  ASSERT_TRUE(on_error);
  EXPECT_EQ(on_error->at(0).name, "Local win");
}

TEST(Schema, BothSourcesFailingGiveTheWebApiText) {
  testing::TempHome home;
  ScriptedServer server;
  server.on("/IPlayerService/GetGameAchievements/v1/", Reply::status_only(500));
  EXPECT_EQ(fetch_steam_achievements(440, "french", config_for(server)).error(),
            "Steam injoignable : http status: 500");
  // The file now exists but cannot be parsed, and the error must still be the one from the web
  // API.
  testing::write_file(home.root() / ".steam/steam/appcache/stats/UserGameStatsSchema_440.bin", "\x05junk");
  EXPECT_EQ(fetch_steam_achievements(440, "french", config_for(server)).error(),
            "Steam injoignable : http status: 500");
  // A reply that arrives but is not JSON also counts as a failure; since the local file is still
  // junk, its own error text comes through.
  server.on("/IPlayerService/GetGameAchievements/v1/", Reply::bytes("<html>"));
  EXPECT_TRUE(
      fetch_steam_achievements(440, "french", config_for(server)).error().starts_with("réponse de Steam illisible : "));
}

TEST(Schema, SchemaTextRules) {
  testing::KvWriter w;
  w.section("display").section("name").text("French", "Nom").text("english", "Name").end();
  w.section("desc").text("german", "x").end().text("icon", "").int32("hidden", 1).end();
  auto outer = read_kv_file(w.finish());
  ASSERT_TRUE(outer);
  const KvValue& display = outer->front().value;
  EXPECT_EQ(schema_text(display, "french", "name"), "Nom");
  EXPECT_EQ(schema_text(display, "FRENCH", "NAME"), "Nom");
  EXPECT_EQ(schema_text(display, "spanish", "name"), "Name");
  // The section has only German, neither the wanted language nor English, so nothing is returned.
  EXPECT_EQ(schema_text(display, "french", "desc"), "");
  EXPECT_EQ(schema_text(display, "french", "icon"), "");
  // A number is not converted to text.
  EXPECT_EQ(schema_text(display, "french", "hidden"), "");
  EXPECT_EQ(schema_text(display, "french", "missing"), "");
  EXPECT_EQ(schema_text(KvValue{std::string("text")}, "french", "name"), "");
}

}  // namespace
}  // namespace zelk::steam
