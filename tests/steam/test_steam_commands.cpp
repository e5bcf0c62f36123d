// The page's Steam commands: the store search against a scripted store, and the
// choice of a game's list source, which wakes the definitions sync.
#include "steam/commands.hpp"

#include <gtest/gtest.h>

#include "library/library_file.hpp"
#include "steam/achievement_list.hpp"
#include "steam/choice.hpp"
#include "support/https_server.hpp"
#include "support/temp_home.hpp"

namespace zelk::steam {
namespace {

namespace fs = std::filesystem;
using testing::Reply;
using testing::ScriptedServer;
using testing::TempHome;

// Undoes the encoding of a query part: %C3%A9 becomes the two bytes of é, and a plus becomes a
// space. The two characters after a percent sign must be hex digits, as std::stoi throws when it
// finds no number.
std::string percent_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A percent sign with fewer than two characters after it is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// Splits at & and = before decoding, so an encoded & stays inside its value. For a=1&b the map
// holds a with 1 and b with an empty value; a repeated name keeps its last value.
std::map<std::string, std::string> query_of(const std::string& query) {
  std::map<std::string, std::string> out;
  std::string_view rest = query;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    out[percent_decoded(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : percent_decoded(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return out;
}

class SearchGamesTest : public ::testing::Test {
 protected:
  SearchGamesTest() {
    // Points the store at the scripted server and adds the test certificate authority, which the
    // HTTPS connection needs to be accepted. GoogleTest builds a new fixture per test, so request
    // counts start at zero.
    config_.store = server_.base_url();
    config_.extra_ca_pem = testing::test_ca_pem();
  }
  ScriptedServer server_;
  SteamConfig config_;
};

TEST_F(SearchGamesTest, BlankNameAsksNothing) {
  // U+3000 is the ideographic space, so blank is meant in the Unicode sense and not just ASCII.
  auto r = search_games_command(" \t\u3000 ", config_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, Json::array());
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(SearchGamesTest, SendsTheTrimmedNameCutToEightyCharacters) {
  server_.on("/api/storesearch/", Reply::json(R"({"total": 0, "items": []})"));
  std::string name = "  ";
  // Each é takes two bytes, so 80 characters are 160 bytes; a cut by bytes would leave 40. The
  // spaces in front must go before the cut, or they would use up two of the 80 places.
  for (int i = 0; i < 200; ++i) name += "é";
  auto r = search_games_command(name + "  ", config_);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(server_.request_count(), 1u);
  auto q = query_of(server_.requests()[0].query);
  std::string expected;
  for (int i = 0; i < 80; ++i) expected += "é";
  EXPECT_EQ(q["term"], expected);
  EXPECT_EQ(q["cc"], "us");
  EXPECT_EQ(q["l"], "english");
}

TEST_F(SearchGamesTest, KeepsOnlyAppsInTheStoreOrder) {
  // An item needs the exact type app and a whole-number id that fits 32 bits, so 4294967295 stays
  // and 4294967296 goes. Names are passed on untouched, with the spaces around Portal 2.
  server_.on("/api/storesearch/", Reply::json(R"({"items": [
      {"type": "app", "id": 620, "name": " Portal 2 "},
      {"type": "sub", "id": 1, "name": "Bundle"},
      {"type": "app", "id": "400", "name": "Text id"},
      {"type": "app", "id": 4294967296, "name": "Too large"},
      {"type": "app", "id": -1, "name": "Negative"},
      {"type": "App", "id": 5, "name": "Case"},
      {"type": "app", "id": 4294967295, "name": "Largest"},
      "not an object",
      {"type": "app", "id": 400, "name": "Portal"}]})"));
  auto r = search_games_command("portal", config_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(write_json(*r),
            R"([{"app":620,"name":" Portal 2 "},{"app":4294967295,"name":"Largest"},{"app":400,"name":"Portal"}])");
}

TEST_F(SearchGamesTest, ReplyWithoutItemsGivesNoHit) {
  // An object where the list should be counts as no hits, not as an error.
  server_.on("/api/storesearch/", Reply::json(R"({"total": 0, "items": {}})"));
  auto r = search_games_command("x", config_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, Json::array());
}

TEST_F(SearchGamesTest, FailuresPassTheirTexts) {
  server_.on("/api/storesearch/", Reply::bytes("<html>", "text/html"));
  auto unreadable = search_games_command("x", config_);
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().starts_with("réponse de Steam illisible : ")) << unreadable.error();

  // The same config now points at a port without a listener, so the connection itself fails
  // instead of the parsing.
  config_.store = "https://127.0.0.1:" + std::to_string(testing::closed_port());
  auto unreachable = search_games_command("x", config_);
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("Steam injoignable : ")) << unreachable.error();
}

class ChooseGameTest : public ::testing::Test {
 protected:
  fs::path data() const { return home_.data_folder(); }
  // Saves the whole library after each addition, because the command reads the games from disk.
  // The ASSERT leaves only this helper, not the test that called it.
  void add_game(const std::string& id) {
    games_.push_back(library::Game{id, id, (home_.root() / (id + ".exe")).string(), "", 1, 0});
    ASSERT_TRUE(library::save_library(data(), games_));
  }
  TempHome home_;
  std::vector<library::Game> games_;
};

TEST_F(ChooseGameTest, ChoiceWritesAnEmptyChosenListAndWakesTheSync) {
  add_game("portal");
  // The old list for app 400 has a language, a time and an item, so the empty values checked below
  // can only come from the new choice.
  ASSERT_TRUE(save_achievement_list(
      data(), "portal", Kept{400, false, false, "english", 5, games_[0].exe, {Entry{1, "A", "", false, "a.jpg"}}}));
  testing::write_file(data() / "achievements" / "portal.txt", "# steam\n1 100 5\n");
  auto [sender, wake] = make_wake_channel();
  // The sender must be published before the command runs, or the command would have no channel to
  // wake.
  publish_steam_wake_sender(std::move(sender));

  auto r = choose_game_command("portal", 620);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_null());
  auto kept = load_achievement_list(data(), "portal");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->steam, 620u);
  EXPECT_TRUE(kept->chosen);
  EXPECT_FALSE(kept->installed);
  EXPECT_EQ(kept->lang, "");
  EXPECT_EQ(kept->at, 0u);
  // The program path is the one field that carries over from the game.
  EXPECT_EQ(kept->exe, games_[0].exe);
  EXPECT_TRUE(kept->items.empty());
  EXPECT_FALSE(fs::exists(data() / "achievements" / "portal.txt"));  // the old app's unlocks went with it
  // A wait of zero passes only if the wake is already pending when the command returns.
  EXPECT_EQ(wake.wait_for(std::chrono::milliseconds(0)), WakeReceiver::Wait::woken);
}

TEST_F(ChooseGameTest, RefusalsLeaveEverythingAndWakeNothing) {
  add_game("mine");
  // A bare array is the game's own catalogue, unlike a list that was saved for a Steam app, and it
  // must survive the refusal byte for byte.
  const std::string catalogue = R"([{"id": 1, "name": "A"}])";
  testing::write_file(data() / "zelk-library" / "achievements" / "mine.json", catalogue);
  auto [sender, wake] = make_wake_channel();
  publish_steam_wake_sender(std::move(sender));

  auto own = choose_game_command("mine", 10);
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error(), "ce jeu a déjà sa propre liste de succès");
  EXPECT_EQ(testing::read_file(data() / "zelk-library" / "achievements" / "mine.json"), catalogue);

  auto unknown = choose_game_command("nobody", 10);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "jeu inconnu");
  // The refusal has to come before any write, or an unknown id would leave a stray file.
  EXPECT_FALSE(fs::exists(data() / "zelk-library" / "achievements" / "nobody.json"));

  // One channel serves both refusals, so this single check covers them together.
  EXPECT_EQ(wake.wait_for(std::chrono::milliseconds(0)), WakeReceiver::Wait::timed_out);
}

TEST_F(ChooseGameTest, WithoutADataFolderTheChoiceFails) {
  // With all three variables gone no data folder can be derived. The game is not in a library
  // either, so the expected text shows that the folder is checked before the game.
  home_.set_env("LOCALAPPDATA", std::nullopt);
  home_.set_env("XDG_DATA_HOME", std::nullopt);
  home_.set_env("HOME", std::nullopt);
  auto r = choose_game_command("portal", 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "LOCALAPPDATA, XDG_DATA_HOME and HOME are not set");
}

}  // namespace
}  // namespace zelk::steam
