// The shared games list: who is listed, with what, and the totals.
#include <gtest/gtest.h>

#include "account/share.hpp"
#include "support/temp_home.hpp"

namespace zelk::account {
namespace {

using Progress = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

// Leaving exe empty gives a game whose play record is found by its id instead of its path.
library::Game game(std::string id, std::string name, std::string exe = {}) {
  library::Game g;
  g.id = std::move(id);
  g.name = std::move(name);
  g.exe = std::move(exe);
  return g;
}

TEST(GameShare, EmptyEverything) {
  EXPECT_EQ(write_json(game_share_of({}, {}, {})), R"({"games":[],"score":0,"seconds":0,"unlocked":0})");
}

// Seconds: 600 + 0 + 30 + 600 = 1230, as two entries that share a record each count it. Unlocked:
// Hadès has 2 in the record and 2 from progress, then 2, 0 and 2, plus 1 launcher-wide, which
// makes 9. Score: 5 launcher-wide and 15 for each of the two entries on the Hadès record, which
// makes 35; achievements from progress add no points.
TEST(GameShare, ListedGamesAndTotals) {
  playtime::Store store;
  store.unlocked[1] = 100;  // launcher-wide, 5 points
  // Keys are normalised paths, lower case with backslashes here, which is how two differently
  // written paths below reach the same record.
  store.games["c:\\games\\hades.exe"].seconds = 600;
  store.games["c:\\games\\hades.exe"].unlocked = {{1, 10}, {2, 20}};  // 5 + 10 points
  store.games["celeste"].seconds = 30;
  store.games["gone"].seconds = 9999;  // no longer in the library
  std::vector<library::Game> games = {
      game("hades", "Hadès", "C:/Games/Hades.exe"),
      game("never", "Jamais joué"),                     // 0 s, nothing: not listed
      game("steam", " Listed "),                        // 0 s, two of its list's achievements
      game("celeste", ""),                              // keyed by id, empty name kept
      game("hades-2", "Twin", "c:\\games\\HADES.exe"),  // same record as Hadès
  };
  // Only the first number of a pair shows in the list. A first number of 0 does not get an
  // unplayed game listed, and "hades-2" has no progress, so Twin shows just the 2 of the record.
  auto progress = [](const std::string& id) -> Progress {
    if (id == "hades") return std::pair<std::uint64_t, std::uint64_t>{2, 10};
    if (id == "steam") return std::pair<std::uint64_t, std::uint64_t>{2, 40};
    if (id == "never") return std::pair<std::uint64_t, std::uint64_t>{0, 40};
    return std::nullopt;
  };
  EXPECT_EQ(write_json(game_share_of(store, games, progress)),
            R"({"games":[{"name":"Hadès","seconds":600,"unlocked":4},{"name":" Listed ","seconds":0,"unlocked":2},)"
            R"({"name":"","seconds":30,"unlocked":0},{"name":"Twin","seconds":600,"unlocked":2}],)"
            R"("score":35,"seconds":1230,"unlocked":9})");
}

TEST(GameShare, LauncherAchievementsCountWithoutGames) {
  playtime::Store store;
  store.unlocked[1] = 1;
  store.unlocked[2] = 1;
  // 5 points for the first achievement and 10 for the second. The game has neither time nor
  // achievements, so it is left out, but the launcher's totals remain.
  EXPECT_EQ(write_json(game_share_of(store, {game("a", "A")}, {})),
            R"({"games":[],"score":15,"seconds":0,"unlocked":2})");
}

TEST(GameShare, FromTheDataFolder) {
  testing::TempHome home;
  const auto data = home.data_folder();
  ASSERT_TRUE(library::save_library(data, {game("portal", "Portal", "/games/portal/portal"), game("other", "Other")}));
  playtime::Store store;
  // The key goes through normalise_path because the list looks the game up by its normalised path.
  // "Other" has no record and must not appear.
  store.games[playtime::normalise_path("/games/portal/portal")].seconds = 42;
  testing::write_file(playtime::play_store_path(data), playtime::store_text(store));
  EXPECT_EQ(write_json(build_game_share(data)),
            R"({"games":[{"name":"Portal","seconds":42,"unlocked":0}],"score":0,"seconds":42,"unlocked":0})");
}

}  // namespace
}  // namespace zelk::account
