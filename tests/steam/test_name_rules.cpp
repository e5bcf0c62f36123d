/*
 * Checks the rules that decide whether a name is worth searching for, how store items are matched
 * by a normalised key, and which files count as readable JSON.
 */
#include "steam/name_rules.hpp"

#include <gtest/gtest.h>

#include "steam/titles.hpp"
#include "support/temp_home.hpp"

namespace zelk::steam {
namespace {

TEST(NameRules, NameCandidates) {
  for (const char* name : {"Game", "GAMES", "x64", "2077", "ab", "Launcher™", "Launcher (TM)", "UE4Game", ""}) {
    // The list starts empty for each name, and a refused name must still leave its key in it.
    std::vector<std::string> seen;
    EXPECT_FALSE(is_name_candidate(seen, name)) << name;
    EXPECT_EQ(seen.size(), 1u);
  }
  for (const char* name : {"The Game", "Doom", "7 Days", "Portal 2"}) {
    std::vector<std::string> seen;
    EXPECT_TRUE(is_name_candidate(seen, name)) << name;
  }
  std::vector<std::string> seen;
  EXPECT_TRUE(is_name_candidate(seen, "Half-Life® 2"));
  EXPECT_FALSE(is_name_candidate(seen, "half life 2"));
  EXPECT_FALSE(is_name_candidate(seen, "Half-Life® 2"));
  // Both refusals come from the key already being listed, yet each call appends it again.
  EXPECT_EQ(seen, (std::vector<std::string>{"halflife2", "halflife2", "halflife2"}));
}

TEST(NameRules, AnyNameMatchesTakesTheFirstEqualKey) {
  // Items 2 and 3 share the plain key, so the earlier one is returned. Item 1 matches only once
  // edition_free_key drops the edition words.
  const std::vector<StoreItem> items = {{1, "Fallout 4: Game of the Year Edition"}, {2, "FALLOUT-4"}, {3, "Fallout 4"}};
  EXPECT_EQ(any_name_matches(items, "Fallout 4", normalise_game_name), (StoreItem{2, "FALLOUT-4"}));
  EXPECT_EQ(any_name_matches({items[0]}, "Fallout 4", normalise_game_name), std::nullopt);
  EXPECT_EQ(any_name_matches({items[0]}, "Fallout 4", edition_free_key), items[0]);
  EXPECT_EQ(any_name_matches({}, "Fallout 4", normalise_game_name), std::nullopt);
}

TEST(NameRules, ReadJsonFile) {
  testing::TempHome home;
  auto p = home.root() / "f.json";
  testing::write_file(p, "[]\n");
  EXPECT_EQ(read_json_file(p), Json::array());
  // A byte order mark before valid JSON makes the read fail.
  testing::write_file(p, "\xEF\xBB\xBF[]");
  EXPECT_EQ(read_json_file(p), std::nullopt);
  testing::write_file(p, "{} x");
  EXPECT_EQ(read_json_file(p), std::nullopt);
  // The brackets balance, so this is refused for its depth of 1000, not its syntax.
  testing::write_file(p, std::string(1000, '[') + std::string(1000, ']'));
  EXPECT_EQ(read_json_file(p), std::nullopt);
  EXPECT_EQ(read_json_file(home.root() / "missing.json"), std::nullopt);
  EXPECT_EQ(read_json_file(home.root()), std::nullopt);
}

}  // namespace
}  // namespace zelk::steam
