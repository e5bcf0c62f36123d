/*
 * Covers the text lists of unlocked achievements from both ends: parsing and reading them, and
 * building them from Steam's binary statistics and writing them out. Unlocks pass from the
 * key-value tree to id and time pairs, then to text whose first line, "# steam", marks a list that
 * follows Steam. The parser skips that mark, so written text can be read back.
 */
#include "steam/unlocked.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/file_size_limit.hpp"
#include "support/steam_kv_writer.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace zelk::steam;
using zelk::testing::TempHome;
using zelk::testing::write_file;
namespace fs = std::filesystem;

TEST(UnlockedList, LineRules) {
  struct Row {
    std::string text;
    UnlockedList list;
  };
  // A line needs exactly three numbers: id, percent and time. Percent is capped, 250 becoming 100.
  // Lines for the same id merge: for 5 the percents 40, 60 and 10 leave 60, and the times 0, 900
  // and 300 leave 300. A bad line is dropped alone.
  const std::vector<Row> rows = {
      {"# steam\n", {}},
      {"12 100 0\n", {{12, {100, 0}}}},
      {"12 250 7", {{12, {100, 7}}}},
      {"5 40 0\n5 60 900\n5 10 300\n", {{5, {60, 300}}}},
      {"+5 +50 +1\n", {{5, {50, 1}}}},
      {"-5 1 1\n5 1\n5 1 1 1\n5 a 1\n4294967296 1 1\n+ 1 1\n1 18446744073709551616 1\n", {}},
      {"1 10 5\r\n2\t20\t6\r\n\f 3  30 \t 7 \n", {{1, {10, 5}}, {2, {20, 6}}, {3, {30, 7}}}},
      {"7 1 1\n# steam\n8 2 0\n", {{7, {1, 1}}, {8, {2, 0}}}},
      {"\xEF\xBB\xBF"
       "1 2 3\n4 5 6\n",
       {{4, {5, 6}}}},                   // a mark spoils only its line
      {"1 100 5\n2 100 6\n\xFF\n", {}},  // not UTF-8: nothing at all
      {"1 10 0\n1 5 0\n", {{1, {10, 0}}}},
      {"3 0 18446744073709551615\n", {{3, {0, 18446744073709551615ull}}}},
  };
  for (const auto& r : rows) EXPECT_EQ(parse_unlocked_list(r.text), r.list) << r.text;
}

TEST(UnlockedList, ReadsTheGamesFile) {
  TempHome home;
  const fs::path data = home.data_folder();
  EXPECT_TRUE(read_unlocked_list(data, "g").empty());
  write_file(data / "achievements/g.txt", "# steam\n256 100 1700000000\n");
  EXPECT_EQ(read_unlocked_list(data, "g"), (UnlockedList{{256, {100, 1700000000}}}));
  // This file sits just where "../x" would lead, so the empty result comes from refusing the id
  // and not from a missing file.
  write_file(data / "x.txt", "1 100 1\n");
  EXPECT_TRUE(read_unlocked_list(data, "../x").empty());
}

TEST(UnlockedList, ListingGivesTxtStems) {
  TempHome home;
  const fs::path dir = home.root() / "achievements";
  // The ending is matched with case, and a name that is not UTF-8 is passed over. A bare ".txt"
  // gives an empty stem, and the folder below is listed like a file.
  for (const char* name : {"abc.txt", ".txt", "abc.TXT", "abc.txt.bak", "a.tx", "\xFF.txt", "b-2.txt"})
    write_file(dir / name, "");
  fs::create_directories(dir / "folder.txt");
  fs::directory_iterator listing(dir);
  std::vector<std::string> stems;
  while (auto s = next_txt_stem(listing)) stems.push_back(*s);
  // The iterator keeps its place between calls, and asking again at the end still gives nothing.
  EXPECT_FALSE(next_txt_stem(listing));
  // A directory is listed in no particular order.
  std::sort(stems.begin(), stems.end());
  EXPECT_EQ(stems, (std::vector<std::string>{"", "abc", "b-2", "folder"}));
}

TEST(UnlockedList, SteamStatsGiveTheListThatFollowsSteam) {
  zelk::testing::KvWriter w;
  w.section("cache").int32("crc", 1);
  // The id is section × 256 + bit, so bit 7 gives 3 × 256 + 7 = 775. Bit 8 has no time, 256 is no
  // valid bit and "9" holds text, so none of them counts. The key name matches without regard to
  // case.
  w.section("3")
      .int32("data", 1)
      .section("achievementtimes")
      .int32("7", 500)
      .int32("8", 0)
      .int32("256", 9)
      .text("9", "x")
      .end()
      .end();
  // 16777216 × 256 is 2^32, one more than an id can hold.
  w.section("16777216").section("AchievementTimes").int32("0", 1).end().end();
  w.section("1").section("AchievementTimes").int32("+1", 600).end().end();
  w.section("2").int32("AchievementTimes", 5).end();
  w.end();
  auto tree = read_kv_file(w.finish());
  ASSERT_TRUE(tree);
  auto unlocks = stats_file_unlocks(*tree);
  using P = std::pair<std::uint32_t, std::uint64_t>;
  // File order is kept, not id order.
  EXPECT_EQ(unlocks, (std::vector<P>{{775, 500}, {257, 600}}));
  EXPECT_EQ(steam_unlocked_text(unlocks), "# steam\n775 100 500\n257 100 600\n");
  EXPECT_EQ(steam_unlocked_text({}), "# steam\n");
  EXPECT_TRUE(stats_file_unlocks({}).empty());
  auto text_only = read_kv_file(zelk::testing::KvWriter().text("cache", "x").finish());
  EXPECT_TRUE(stats_file_unlocks(*text_only).empty());
}

TEST(UnlockedList, WritingReplacesTheFileInOneStep) {
  TempHome home;
  const fs::path data = home.data_folder();
  ASSERT_TRUE(write_unlocked_list(data, "g", "# steam\n1 100 5\n"));
  EXPECT_EQ(zelk::testing::read_file(data / "achievements/g.txt"), "# steam\n1 100 5\n");
  EXPECT_FALSE(write_unlocked_list(data, "../g", "x"));
  EXPECT_FALSE(fs::exists(home.local_app_data() / "g.txt"));

  std::string big = "# steam\n";
  // Each line has at least 17 bytes, so the text is far beyond the 1024 allowed and the write
  // breaks off.
  for (int i = 0; i < 500; ++i) big += std::to_string(i) + " 100 1700000000\n";
  const bool wrote = zelk::testing::with_file_size_limit(1024, [&] { return write_unlocked_list(data, "g", big); });
  EXPECT_FALSE(wrote);
  // The earlier list is still whole, which an overwrite in place would not have left.
  EXPECT_EQ(read_unlocked_list(data, "g"), (UnlockedList{{1, {100, 5}}}));
}

}  // namespace
