// The id a new game gets from its name.
#include <gtest/gtest.h>

#include "library/game_id.hpp"

namespace zelk::library {
namespace {

// Only the ids are filled in, since they are all that making a new id compares.
std::vector<Game> with_ids(std::initializer_list<const char*> ids) {
  std::vector<Game> games;
  for (const char* id : ids) games.push_back(Game{id, "", "", "", 0, 0});
  return games;
}

// Letters outside ASCII are dropped, not converted, and act as separators: Élan: Vital! gives
// lan-vital, with the edges trimmed and each run of separators made one hyphen. A name that leaves
// nothing gets jeu.
TEST(GameId, FromName) {
  struct Case {
    const char* name;
    const char* id;
  };
  const Case cases[] = {
      {"Half Life 2", "half-life-2"},
      {"Élan: Vital!", "lan-vital"},
      {"Ōkami", "kami"},
      {"大神", "jeu"},
      {"---", "jeu"},
      {"  a--B  c ", "a-b-c"},
      {"PORTAL", "portal"},
      {"7 Days", "7-days"},
  };
  for (const Case& c : cases) EXPECT_EQ(make_game_id(c.name, {}), c.id) << c.name;
}

// Counting starts at 2 and is added to the whole base, so a taken portal-2 gives portal-2-2, not
// portal-3.
TEST(GameId, MadeUniqueWithCounter) {
  EXPECT_EQ(make_game_id("Portal", with_ids({"portal"})), "portal-2");
  EXPECT_EQ(make_game_id("Portal", with_ids({"portal", "portal-2"})), "portal-3");
  EXPECT_EQ(make_game_id("Portal-2", with_ids({"portal-2"})), "portal-2-2");
  EXPECT_EQ(make_game_id("大神", with_ids({"jeu", "jeu-2"})), "jeu-3");
  // Only exact matches count.
  EXPECT_EQ(make_game_id("Portal", with_ids({"Portal", "portal "})), "portal");
}

// With 200001 ids taken, searching the whole list again for each candidate would need tens of
// billions of comparisons.
TEST(GameId, ALibraryHoldingEveryCounterAlreadyIsNoHang) {
  // A hand-made file may hold the whole run of counters, in any order.
  std::vector<Game> games;
  const int taken = 200000;
  for (int n = taken; n >= 2; --n) games.push_back(Game{"portal-" + std::to_string(n), "", "", "", 0, 0});
  games.push_back(Game{"portal", "", "", "", 0, 0});
  EXPECT_EQ(make_game_id("Portal", games), "portal-" + std::to_string(taken + 1));
}

}  // namespace
}  // namespace zelk::library
