// The committed binary fixtures are what the writer builds; run the disabled test
// with --gtest_also_run_disabled_tests to write them again after a change.
#include <gtest/gtest.h>

#include "steam/keyvalues.hpp"
#include "steam/unlocked.hpp"
#include "steam_fixtures.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace zelk::testing;
const auto stats = steam_fixtures() / "steam/appcache/stats";

TEST(SteamFixtures, BinaryFilesMatchTheWriter) {
  EXPECT_EQ(read_file(stats / "UserGameStatsSchema_480.bin"), fixture_schema_480());
  EXPECT_EQ(read_file(stats / "UserGameStats_39734272_480.bin"), fixture_user_stats_480());
}

TEST(SteamFixtures, DISABLED_WriteBinaryFiles) {
  write_file(stats / "UserGameStatsSchema_480.bin", fixture_schema_480());
  write_file(stats / "UserGameStats_39734272_480.bin", fixture_user_stats_480());
}

TEST(SteamFixtures, UserStatsGiveTheUnlocksInFileOrder) {
  auto tree = zelk::steam::read_kv_file(read_file(stats / "UserGameStats_39734272_480.bin"));
  ASSERT_TRUE(tree);
  using P = std::pair<std::uint32_t, std::uint64_t>;
  EXPECT_EQ(zelk::steam::stats_file_unlocks(*tree),
            (std::vector<P>{{256, 1700000000}, {258, 1700000500}, {775, 1700001000}}));
}

}  // namespace
