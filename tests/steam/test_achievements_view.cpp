// The "achievements" reply on a real data folder: the launcher's set first, then
// each library game with its definitions, unlocks, icons, followed and choosable.
#include "steam/achievements_view.hpp"

#include <gtest/gtest.h>

#include "library/library_file.hpp"
#include "steam/achievement_list.hpp"
#include "support/steam_registry_file.hpp"
#include "support/temp_home.hpp"

namespace zelk::steam {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

// The same number goes into the registry file and into the names of the statistics files. If the
// two differed, the followed checks would find no file of this user and turn false.
constexpr std::uint32_t account = 31;

class AchievementsViewTest : public ::testing::Test {
 protected:
  // LANGUAGE is set so that the machine's own value stays out of the replies. steam_ has to be
  // assigned before write_steam_registry, which is handed that path.
  void SetUp() override {
    home_.set_env("LANGUAGE", "en_US");
    steam_ = home_.root() / "steam";
    fs::create_directories(steam_ / "appcache" / "stats");
    testing::write_steam_registry(home_.root(), steam_, account);
  }

  fs::path data() const { return home_.data_folder(); }

  // save_library takes the whole list each time, so games_ keeps the earlier games. The order of
  // the calls gives the places in the reply: the launcher's set is at 0, the first game added at
  // 1. A failed ASSERT here leaves this helper, not the test that called it.
  void add_game(const std::string& id, const std::string& name) {
    games_.push_back(library::Game{id, name, "/games/" + id + ".exe", "", 1, 0});
    ASSERT_TRUE(library::save_library(data(), games_));
  }

  void store_list(const std::string& id, std::uint32_t app, bool installed) {
    Kept kept{app,
              installed,
              false,
              "english",
              5,
              "/games/" + id + ".exe",
              {Entry{1, "One", "first", false, "a.jpg"}, Entry{2, "Two", "second", true, "b.jpg"},
               Entry{3, "Three", "", false, ""}}};
    ASSERT_TRUE(save_achievement_list(data(), id, kept));
  }

  // For app 400 the file is UserGameStats_31_400.bin. Its content is one letter, so the tests rest
  // on the file being there and not on what it holds.
  void stats_file(std::uint32_t app) {
    testing::write_file(steam_ / "appcache" / "stats" /
                            ("UserGameStats_" + std::to_string(account) + "_" + std::to_string(app) + ".bin"),
                        "x");
  }

  // gtest's ASSERT macros cannot be used in a function that returns a value, hence EXPECT. After a
  // failure the caller gets a null Json of size 0, and its own size check stops the test.
  Json reply() {
    auto r = achievements_command();
    EXPECT_TRUE(r) << r.error();
    return r ? *r : Json();
  }

  TempHome home_;
  fs::path steam_;
  std::vector<library::Game> games_;
};

TEST_F(AchievementsViewTest, EmptyLibraryGivesTheLauncherSetAlone) {
  Json out = reply();
  ASSERT_EQ(out.size(), 1u);
  const Json& zelk = out[0];
  EXPECT_EQ(zelk["id"], "@zelk");
  EXPECT_EQ(zelk["name"], "Zelk");
  EXPECT_TRUE(zelk["cover_url"].is_null());
  EXPECT_EQ(zelk["total"], 8);
  EXPECT_EQ(zelk["unlocked"], 0);
  EXPECT_EQ(zelk["followed"], true);
  EXPECT_EQ(zelk["choosable"], false);
  EXPECT_TRUE(zelk["zelk"].empty());
  // Keys are gathered in iteration order, so their order is checked as well as their names. Sorted
  // keys would put choosable first and fail.
  std::vector<std::string> keys;
  for (auto it = zelk.begin(); it != zelk.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "cover_url", "unlocked", "total", "score", "score_total",
                                            "last", "followed", "choosable", "items", "zelk", "seconds"}));
}

TEST_F(AchievementsViewTest, SteamListJoinsUnlocksAndIcons) {
  add_game("portal", "Portal");
  store_list("portal", 400, false);
  // Each row is an id, a percentage and an unlock time. Ids 1 and 3 have a time, so two are
  // unlocked and the last is 700; id 99 has no definition, so its 800 must count in neither.
  testing::write_file(data() / "achievements" / "portal.txt", "# steam\n1 100 500\n2 40 0\n3 100 700\n99 100 800\n");
  // The list calls this icon a.jpg, yet the file is found under the achievement's id.
  testing::write_file(data() / "achievements" / "icons" / "portal" / "1.jpg", "\xFF\xD8\xFF\xE0");
  // Planted although achievement 2 is still locked: the null icon_url below then comes from the
  // lock and not from a missing file.
  testing::write_file(data() / "achievements" / "icons" / "portal" / "2.jpg", "\xFF\xD8\xFF\xE0");
  stats_file(400);

  Json out = reply();
  ASSERT_EQ(out.size(), 2u);
  const Json& game = out[1];
  EXPECT_EQ(game["id"], "portal");
  EXPECT_EQ(game["name"], "Portal");
  EXPECT_EQ(game["unlocked"], 2);
  EXPECT_EQ(game["total"], 3);
  EXPECT_EQ(game["last"], 700);
  EXPECT_EQ(game["followed"], true);
  EXPECT_EQ(game["choosable"], true);
  const Json& items = game["items"];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["name"], "One");
  EXPECT_EQ(items[0]["pct"], 100);
  EXPECT_EQ(items[0]["unlocked_at"], 500);
  EXPECT_TRUE(items[0]["icon_url"].get<std::string>().starts_with("data:image/jpeg;base64,"));
  // Progress without an unlock time: reported, not unlocked, no icon looked up.
  EXPECT_EQ(items[1]["pct"], 40);
  EXPECT_EQ(items[1]["unlocked_at"], 0);
  EXPECT_TRUE(items[1]["icon_url"].is_null());
  EXPECT_EQ(items[1]["secret"], true);
  // Unlocked without an icon file.
  EXPECT_EQ(items[2]["unlocked_at"], 700);
  EXPECT_TRUE(items[2]["icon_url"].is_null());
  EXPECT_FALSE(items[2].contains("mark"));
  EXPECT_EQ(game["zelk"].size(), 6u);
  EXPECT_EQ(game["seconds"], 0);
}

TEST_F(AchievementsViewTest, FollowedAndChoosableByWhereTheListCameFrom) {
  add_game("own", "Own Steam copy");
  store_list("own", 10, true);
  add_game("named", "Recognised by name");
  store_list("named", 20, false);
  add_game("none", "No list");
  add_game("cat", "Own catalogue");
  testing::write_file(data() / "zelk-library" / "achievements" / "cat.json",
                      R"([{"id": 1, "name": "A", "score": 10}, {"id": 2, "name": "B", "score": 5}])");
  // Only id 2 is unlocked, so the score is 5 out of 10 + 5 = 15.
  testing::write_file(data() / "achievements" / "cat.txt", "2 100 9\n");

  Json out = reply();
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[1]["followed"], true);  // from its own Steam installation
  EXPECT_EQ(out[1]["choosable"], false);
  EXPECT_EQ(out[2]["followed"], false);  // Steam has no statistics of that app for this user
  EXPECT_EQ(out[2]["choosable"], true);
  EXPECT_EQ(out[3]["followed"], true);
  EXPECT_EQ(out[3]["choosable"], false);
  EXPECT_TRUE(out[3]["items"].empty());
  EXPECT_EQ(out[3]["last"], 0);
  EXPECT_EQ(out[3]["zelk"].size(), 6u);
  EXPECT_EQ(out[4]["followed"], true);
  EXPECT_EQ(out[4]["choosable"], false);
  EXPECT_EQ(out[4]["score"], 5);
  EXPECT_EQ(out[4]["score_total"], 15);

  // The file appears between two replies, so the second one has to look at the disk again.
  stats_file(20);
  EXPECT_EQ(reply()[2]["followed"], true);

  // Without a known Steam user a list not from the installation cannot be followed.
  fs::remove(home_.root() / ".steam" / "registry.vdf");
  fs::remove_all(steam_);
  Json again = reply();
  // The stored installed flag is enough here, even with the Steam folder gone.
  EXPECT_EQ(again[1]["followed"], true);
  EXPECT_EQ(again[2]["followed"], false);
}

TEST_F(AchievementsViewTest, WithoutADataFolderTheCommandFails) {
  // All three have to go: any one left set could still lead to a data folder.
  home_.set_env("LOCALAPPDATA", std::nullopt);
  home_.set_env("XDG_DATA_HOME", std::nullopt);
  home_.set_env("HOME", std::nullopt);
  auto r = achievements_command();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "LOCALAPPDATA, XDG_DATA_HOME and HOME are not set");
}

}  // namespace
}  // namespace zelk::steam
