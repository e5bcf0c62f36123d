/*
 * Pins the achievement tables, the progress arithmetic and the JSON form to literal values. The
 * tests climb from the two constant tables to the measures taken from a Store, then to the sets
 * that join both with recorded unlock times, and last to the serialisers. Store and Play values
 * are built by hand inside the tests, so no state passes from one test to the next. Progress and
 * unlock time are separate inputs to a percentage, and several expectations exist to keep them
 * apart.
 */
#include "playtime/achievements.hpp"

#include <gtest/gtest.h>

#include "playtime/fakes.hpp"

namespace zelk::playtime {
namespace {

TEST(BuiltinTables, LauncherRowsAreExact) {
  struct Row {
    std::uint32_t id, points;
    std::string title, description, mark;
  };
  const std::vector<Row> expected = {
      {1, 5, "Bienvenue à bord", "Joue à un premier jeu de ta bibliothèque.", "gamepad-2"},
      {2, 10, "Trois à la suite", "Joue trois jours d\u2019affilée.", "calendar"},
      {3, 10, "Bien installé", "Cumule dix heures de jeu.", "clock"},
      {4, 10, "Retrouvailles", "Reprends un jeu laissé de côté depuis trente jours.", "sparkles"},
      {5, 15, "Touche-à-tout", "Joue à cinq jeux différents.", "library-big"},
      {6, 15, "Semaine complète", "Joue sept jours d\u2019affilée.", "flame"},
      {7, 15, "Pilier", "Cumule cent heures de jeu.", "crown"},
      {8, 20, "Explorateur", "Joue à dix jeux différents.", "compass"},
  };
  // ASSERT, not EXPECT: the loop indexes the table by the expected count, so a shorter table has
  // to end the test here instead of being read past its end.
  ASSERT_EQ(launcher_achievement_table.size(), expected.size());
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& row = launcher_achievement_table[i];
    EXPECT_EQ(row.id, expected[i].id);
    EXPECT_EQ(row.points, expected[i].points);
    EXPECT_EQ(row.title, expected[i].title);
    EXPECT_EQ(row.description, expected[i].description);
    EXPECT_EQ(row.mark, expected[i].mark);
    sum += row.points;
  }
  // The points form a fixed budget: 5 + 10 + 10 + 10 + 15 + 15 + 15 + 20 = 100. A new row needs
  // points taken from others, and the EmptyStore test expects the same figure as score_total.
  EXPECT_EQ(sum, 100u);
  // The typographic apostrophe, not the ASCII one.
  EXPECT_NE(std::string(launcher_achievement_table[1].description).find("\xE2\x80\x99"), std::string::npos);
}

// The goal is not compared as a table column but asked of game_achievement_goal by kind. Its unit
// depends on the kind: kind 3 counts days, the others seconds, so ten hours is 36000.
TEST(BuiltinTables, GameRowsAreExact) {
  struct Row {
    std::uint32_t kind, points;
    std::string title, description, mark;
    std::uint64_t goal;
  };
  const std::vector<Row> expected = {
      {1, 5, "Première partie", "Joue cinq minutes à ce jeu.", "play", 300},
      {2, 10, "Mise en jambes", "Joue une heure à ce jeu.", "clock", 3600},
      {3, 15, "Rendez-vous régulier", "Joue à ce jeu sept jours différents.", "calendar", 7},
      {4, 20, "Bien lancé", "Joue dix heures à ce jeu.", "flame", 36000},
      {5, 25, "Inséparable", "Joue cinquante heures à ce jeu.", "heart", 180000},
      {6, 25, "Légende", "Joue cent heures à ce jeu.", "crown", 360000},
  };
  ASSERT_EQ(game_achievement_table.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& row = game_achievement_table[i];
    EXPECT_EQ(row.kind, expected[i].kind);
    EXPECT_EQ(row.points, expected[i].points);
    EXPECT_EQ(row.title, expected[i].title);
    EXPECT_EQ(row.description, expected[i].description);
    EXPECT_EQ(row.mark, expected[i].mark);
    EXPECT_EQ(game_achievement_goal(row.kind), expected[i].goal);
  }
  // A kind below or above the known range gets the goal of kind 6, not zero and not an error.
  EXPECT_EQ(game_achievement_goal(0), 360000u);
  EXPECT_EQ(game_achievement_goal(99), 360000u);
}

TEST(LongestStreak, RunsOfConsecutiveDays) {
  // The doubled 6 neither breaks the run nor lengthens it: 5, 6, 7 makes 3, and 9 stands apart.
  EXPECT_EQ(longest_streak({5, 6, 6, 7, 9}), 3u);
  EXPECT_EQ(longest_streak({10, 8}), 1u);
  EXPECT_EQ(longest_streak({4}), 1u);
  EXPECT_EQ(longest_streak({}), 0u);
  EXPECT_EQ(longest_streak({-1, 0, 1, 3}), 3u);
  // Signed limits: INT64_MAX + 1, or INT64_MAX minus INT64_MIN, would overflow, which is undefined
  // behaviour. A search for neighbouring days has to avoid both; the two top values make the run
  // of 2.
  EXPECT_EQ(longest_streak({INT64_MAX, INT64_MAX - 1, INT64_MIN}), 2u);
}

TEST(LauncherProgress, MeasuresAndGoals) {
  Store store;
  // 299 and 300 lie on either side of the time from which a game counts as played, so ids 1, 5 and
  // 8 find two games. The time sum has no such threshold: 299 + 300 + 5000 = 5599.
  store.games["a"] = Play{299, 0, {}, {}};
  store.games["b"] = Play{300, 0, {}, {}};
  store.games["gone-from-library"] = Play{5000, 0, {}, {}};
  store.days = {1, 2};
  // The value is not cut down to the goal; 2 out of 1 is a valid Progress.
  EXPECT_EQ(launcher_achievement_progress(store, 1), (Progress{2, 1}));
  EXPECT_EQ(launcher_achievement_progress(store, 2), (Progress{2, 3}));
  EXPECT_EQ(launcher_achievement_progress(store, 3), (Progress{5599, 36000}));
  EXPECT_EQ(launcher_achievement_progress(store, 4), (Progress{0, 1}));
  EXPECT_EQ(launcher_achievement_progress(store, 5), (Progress{2, 5}));
  EXPECT_EQ(launcher_achievement_progress(store, 6), (Progress{2, 7}));
  EXPECT_EQ(launcher_achievement_progress(store, 7), (Progress{5599, 360000}));
  EXPECT_EQ(launcher_achievement_progress(store, 8), (Progress{2, 10}));
  // Unknown ids, 0 as well as 42, are measured like id 8.
  EXPECT_EQ(launcher_achievement_progress(store, 0), (Progress{2, 10}));
  EXPECT_EQ(launcher_achievement_progress(store, 42), (Progress{2, 10}));
  store.found_again = true;
  EXPECT_EQ(launcher_achievement_progress(store, 4), (Progress{1, 1}));
}

TEST(LauncherProgress, TotalSecondsSaturate) {
  Store store;
  // A plain sum would wrap round to 8 and make a huge play time look like seconds; it stops at
  // UINT64_MAX instead.
  store.games["a"] = Play{UINT64_MAX - 1, 0, {}, {}};
  store.games["b"] = Play{10, 0, {}, {}};
  EXPECT_EQ(launcher_achievement_progress(store, 3).value, UINT64_MAX);
  // The first argument says whether the achievement is unlocked. While it is false the result
  // stays at 99, however far the value is past the goal.
  EXPECT_EQ(achievement_percentage(false, UINT64_MAX, 36000), 99);
}

TEST(LauncherAchievements, EmptyStore) {
  const GameAchievements set = launcher_achievements_of(Store{});
  EXPECT_EQ(set.id, "@zelk");
  EXPECT_EQ(set.name, "Zelk");
  EXPECT_FALSE(set.cover_url.has_value());
  ASSERT_EQ(set.items.size(), 8u);
  for (const auto& item : set.items) {
    EXPECT_EQ(item.pct, 0);
    EXPECT_EQ(item.unlocked_at, 0u);
    EXPECT_TRUE(item.mark.has_value());
  }
  EXPECT_TRUE(set.zelk.empty());
  EXPECT_EQ(set.unlocked, 0u);
  // Total and score_total describe what can be earned, so they are full even for a store without a
  // single game.
  EXPECT_EQ(set.total, 8u);
  EXPECT_EQ(set.score, 0u);
  EXPECT_EQ(set.score_total, 100u);
  EXPECT_EQ(set.last, 0u);
  EXPECT_EQ(set.seconds, 0u);
  EXPECT_TRUE(set.followed);
  EXPECT_FALSE(set.choosable);
}

TEST(LauncherAchievements, PercentagesAndUnlocks) {
  Store store;
  store.games["a"] = Play{150, 0, {}, {}};
  store.days = {10, 11};
  store.found_again = true;
  // Maps an achievement id to its unlock time. Id 3 with time 0 checks that the mere presence of
  // an entry unlocks nothing.
  store.unlocked = {{3, 0}, {7, 1234}};
  const GameAchievements set = launcher_achievements_of(store);
  EXPECT_EQ(set.items[0].pct, 0);           // 150 seconds is not a game played
  EXPECT_EQ(set.items[1].pct, 66);          // streak 2 of 3
  EXPECT_EQ(set.items[5].pct, 28);          // streak 2 of 7
  EXPECT_EQ(set.items[3].pct, 99);          // found again, not yet unlocked
  EXPECT_EQ(set.items[2].unlocked_at, 0u);  // time 0 reads as locked
  EXPECT_EQ(set.items[2].pct, 0);
  EXPECT_EQ(set.items[6].pct, 100);  // unlocked, whatever the measure
  EXPECT_EQ(set.items[6].unlocked_at, 1234u);
  // Id 7 alone counts, which gives one unlock, its 15 points and its time as the last one. The
  // entry with time 0 adds to none of the three.
  EXPECT_EQ(set.unlocked, 1u);
  EXPECT_EQ(set.score, 15u);
  EXPECT_EQ(set.last, 1234u);
  EXPECT_EQ(set.seconds, 150u);
}

TEST(GameBuiltins, PercentagesPerKind) {
  struct Case {
    Play play;
    std::vector<int> pct;
  };
  // Percentages round down: 150 of 300 seconds is 50, 150 of 3600 is 4, and two days of seven is
  // 28. The last case has no play time at all: kind 6 is still 100 through its unlock time, while
  // kind 2 with time 0 stays at 0.
  const std::vector<Case> cases = {
      {Play{150, 0, {}, {}}, {50, 4, 0, 0, 0, 0}},
      {Play{299, 0, {}, {}}, {99, 8, 0, 0, 0, 0}},
      {Play{300, 0, {}, {}}, {99, 8, 0, 0, 0, 0}},  // reached, but not yet unlocked
      {Play{300, 0, {1, 2}, {{1, 77}}}, {100, 8, 28, 0, 0, 0}},
      {Play{0, 0, {}, {{6, 1}, {2, 0}}}, {0, 0, 0, 0, 0, 100}},
  };
  for (const auto& c : cases) {
    const auto items = game_builtin_achievements(c.play);
    ASSERT_EQ(items.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(items[i].id, i + 1);
      EXPECT_EQ(items[i].pct, c.pct[i]) << "kind " << i + 1 << " seconds " << c.play.seconds;
    }
  }
  const auto items = game_builtin_achievements(Play{0, 0, {}, {{1, 77}}});
  EXPECT_EQ(items[0].unlocked_at, 77u);
  EXPECT_EQ(items[0].name, "Première partie");
  EXPECT_EQ(items[0].score, 5u);
  EXPECT_EQ(items[0].mark, std::optional<std::string>("play"));
  EXPECT_FALSE(items[0].secret);
}

TEST(AchievementJson, KeysInOrderMarkOnlyWhenPresent) {
  AchievementItem item{3, "N", "D", 10, false, 42, 0, std::nullopt, std::string("clock")};
  EXPECT_EQ(
      write_json(serialize_achievement_item(item)),
      R"({"id":3,"name":"N","desc":"D","score":10,"secret":false,"pct":42,"unlocked_at":0,"icon_url":null,"mark":"clock"})");
  // The two optional fields differ when empty: icon_url is written as null, as above, but mark
  // loses its key altogether.
  item.mark.reset();
  item.icon_url = "data:image/png;base64,AA==";
  EXPECT_EQ(
      write_json(serialize_achievement_item(item)),
      R"({"id":3,"name":"N","desc":"D","score":10,"secret":false,"pct":42,"unlocked_at":0,"icon_url":"data:image/png;base64,AA=="})");
  const std::string set = write_json(serialize_game_achievements(launcher_achievements_of(Store{})));
  EXPECT_TRUE(set.starts_with(
      R"({"id":"@zelk","name":"Zelk","cover_url":null,"unlocked":0,"total":8,"score":0,"score_total":100,"last":0,"followed":true,"choosable":false,"items":[)"))
      << set;
  EXPECT_TRUE(set.ends_with(R"(],"zelk":[],"seconds":0})")) << set;
}

}  // namespace
}  // namespace zelk::playtime
