/*
 * Checks how a kept achievement list is parsed, rendered, saved, loaded and deleted, each time in
 * a temporary home. The golden files fix the exact bytes and sample() holds the same list as a
 * value, so a change of format has to touch both. An id leads to three places under the data
 * folder: zelk-library/achievements for the list, achievements for the unlocked list, and
 * achievements/icons for the pictures. Deleting depends on what the first two contain, not just on
 * whether they exist.
 */
#include "steam/achievement_list.hpp"

#include <gtest/gtest.h>

#include "steam/catalogue.hpp"
#include "steam_fixtures.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace zelk::steam;
using zelk::testing::read_file;
using zelk::testing::TempHome;
using zelk::testing::write_file;
namespace fs = std::filesystem;

const fs::path golden = zelk::testing::steam_fixtures() / "kept/golden.json";
const fs::path golden_empty = zelk::testing::steam_fixtures() / "kept/golden-empty.json";

// Has to equal golden.json field by field. chosen is left at its default; golden-empty.json covers
// the other value.
Kept sample() {
  Kept k;
  k.steam = 480;
  k.installed = true;
  k.lang = "french";
  k.at = 1700000000;
  k.exe = "C:\\Games\\Spacewar \"beta\"\\spacewar.exe";
  // Puts newline, tab, other control characters and non-ASCII text through the writer, while exe
  // above adds quotes and backslashes. The \x1f must be followed by something that is not a hex
  // digit, or the escape would swallow it; here a backslash ends it.
  k.items = {{256, "Gagner une partie", "Ligne 1\nLigne 2\t« fin »\x1f\r\b\f", false, "0a1b2c3d4e.jpg"},
             {258, "Été 日本", "", true, ""}};
  return k;
}

TEST(AchievementList, GoldenFileReadsWritesAndWritesAgainByteForByte) {
  const std::string bytes = read_file(golden);
  auto kept = parse_achievement_list(bytes);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, sample());
  EXPECT_EQ(render_achievement_list(*kept), bytes);

  TempHome home;
  ASSERT_TRUE(save_achievement_list(home.data_folder(), "spacewar", *kept));
  const fs::path path = home.data_folder() / "zelk-library/achievements/spacewar.json";
  EXPECT_EQ(read_file(path), bytes);
  auto again = load_achievement_list(home.data_folder(), "spacewar");
  ASSERT_TRUE(again);
  // Saves over the existing file, so this also shows that a second write replaces the bytes
  // instead of adding to them.
  ASSERT_TRUE(save_achievement_list(home.data_folder(), "spacewar", *again));
  EXPECT_EQ(read_file(path), bytes);
  EXPECT_FALSE(bytes.ends_with('\n'));
}

TEST(AchievementList, EmptyItemsStayOnTheKeysLine) {
  const std::string bytes = read_file(golden_empty);
  auto kept = parse_achievement_list(bytes);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->chosen);
  EXPECT_EQ(render_achievement_list(*kept), bytes);
  // The brace right after the line break also fixes items as the last key.
  EXPECT_NE(bytes.find("\"items\": []\n}"), std::string::npos);
}

TEST(AchievementList, ReaderRules) {
  const std::string entry = R"({"id": 1, "name": "n", "desc": "d", "secret": false, "icon": "i"})";
  auto with = [&](std::string members) { return "{" + members + "}"; };
  // Has no braces of its own, so a case can put members before or after it and let with() close
  // the object.
  const std::string base =
      R"("steam": 5, "installed": false, "lang": "english", "at": 0, "exe": "e", "items": [)" + entry + "]";
  struct Case {
    std::string text;
    bool reads;
  };
  // The number rows sit on the limits: steam takes 4294967295 but not 4294967296, while at takes
  // the largest 64-bit value. Types are strict, so 1.0 is no integer and 1 is no boolean. The
  // array form goes by position, so it can't leave out a value: the row with six values fails,
  // though an object may omit chosen.
  const std::vector<Case> cases = {
      {with(base), true},  // no `chosen`
      {with(base + R"(, "chosen": true)"), true},
      {with(R"("extra": {"a": [1, {"b": null}]}, )" + base), true},                   // unknown key skipped
      {with(R"("x": 1, "x": 2, )" + base), true},                                     // unknown key may repeat
      {with(R"("x": [{"id": 1, "id": 2, "steam": 1, "steam": 2}], )" + base), true},  // whatever it holds
      {with(base + R"(, "steam": 5)"), false},                                        // known key twice
      {with(R"("steam": 5, "installed": false, "lang": "english", "at": 0, "exe": "e")"), false},   // no items
      {with(R"("installed": false, "lang": "english", "at": 0, "exe": "e", "items": [])"), false},  // no steam
      {with(R"("steam": 4294967296, "installed": false, "lang": "", "at": 0, "exe": "e", "items": [])"), false},
      {with(R"("steam": -1, "installed": false, "lang": "", "at": 0, "exe": "e", "items": [])"), false},
      {with(R"("steam": 1.0, "installed": false, "lang": "", "at": 0, "exe": "e", "items": [])"), false},
      {with(
           R"("steam": 4294967295, "installed": false, "lang": "", "at": 18446744073709551615, "exe": "e", "items": [])"),
       true},
      {with(R"("steam": 1, "installed": 1, "lang": "", "at": 0, "exe": "e", "items": [])"), false},
      {with(
           R"("steam": 1, "installed": false, "lang": "", "at": 0, "exe": "e", "items": [{"id": 1, "name": "n", "desc": "d", "secret": false}])"),
       false},
      {with(
           R"("steam": 1, "installed": false, "lang": "", "at": 0, "exe": "e", "items": [{"id": 1, "name": "n", "desc": "d", "secret": false, "icon": "", "more": 1}])"),
       true},
      {with(
           R"("steam": 1, "installed": false, "lang": "", "at": 0, "exe": "e", "items": [{"id": 1, "id": 1, "name": "n", "desc": "d", "secret": false, "icon": ""}])"),
       false},
      {R"([7, true, false, "french", 9, "e", [[1, "n", "d", true, "i"]]])", true},  // array forms
      {R"([7, true, "french", 9, "e", []])", false},
      {" \r\n\t" + with(base) + " \n", true},
      {with(base) + " x", false},
      {"\xEF\xBB\xBF" + with(base), false},
      {"[]", false},
      {with(base).substr(0, 40), false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_achievement_list(c.text).has_value(), c.reads) << c.text;
  auto arr = parse_achievement_list(R"([7, true, false, "french", 9, "e", [[1, "n", "d", true, "i"]]])");
  EXPECT_EQ(arr->items.at(0), (Entry{1, "n", "d", true, "i"}));
}

TEST(AchievementList, BadIdsNeverReachTheDisk) {
  TempHome home;
  const fs::path data = home.data_folder();
  // "é" is here because a letter outside ASCII is refused as well. The accepted "Game-2" at the
  // end shows that capitals, digits and a hyphen are fine.
  for (std::string_view id : {"", "../x", "a/b", "a.b", "a_b", "a b", "é", "..", "x\\y"}) {
    EXPECT_FALSE(achievement_list_path(data, id)) << id;
    EXPECT_FALSE(unlocked_list_path(data, id)) << id;
    EXPECT_FALSE(icons_folder(data, id)) << id;
    EXPECT_FALSE(save_achievement_list(data, id, sample())) << id;
    EXPECT_FALSE(load_achievement_list(data, id)) << id;
  }
  // Not even the refused saves may create the data folder. This has to be checked before the lines
  // below write files into it.
  EXPECT_FALSE(fs::exists(data));
  // A stored list next to the data folder is never removed through "../x".
  write_file(home.root() / "appdata/x.json", read_file(golden));
  write_file(data / "achievements/icons/keep/1.png", "png");
  // What shows the refusal is that the planted files survive both calls.
  delete_achievement_list(data, "../x");
  delete_achievement_list(data, "../achievements/icons/keep");
  EXPECT_TRUE(fs::exists(home.root() / "appdata/x.json"));
  EXPECT_TRUE(fs::exists(data / "achievements/icons/keep/1.png"));
  EXPECT_EQ(achievement_list_path(data, "Game-2"), data / "zelk-library/achievements/Game-2.json");
}

TEST(AchievementList, WritingCreatesTheFoldersAndLeavesNoTemporaryFile) {
  TempHome home;
  ASSERT_TRUE(save_achievement_list(home.data_folder(), "g", sample()));
  const fs::path folder = home.data_folder() / "zelk-library/achievements";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Comparing the whole folder catches a leftover under whatever name. With one expected file, the
  // unspecified order of directory_iterator doesn't matter.
  EXPECT_EQ(names, std::vector<std::string>{"g.json"});
}

TEST(AchievementList, AWriteCutShortKeepsTheOldList) {
  TempHome home;
  const fs::path data = home.data_folder();
  ASSERT_TRUE(save_achievement_list(data, "g", sample()));
  Kept bigger = sample();
  // Grows the list from 2 entries to 200, far more than the 1024 bytes allowed below.
  bigger.items.resize(200, Entry{9, "nom", "description", false, "x.jpg"});
  // The file size limit stops the write part-way, as a full disk or a crash would.
  const bool wrote =
      zelk::testing::with_file_size_limit(1024, [&] { return save_achievement_list(data, "g", bigger); });
  // The result is carried out of the limited call first, so the check itself doesn't run inside
  // it.
  EXPECT_FALSE(wrote);
  EXPECT_EQ(load_achievement_list(data, "g"), sample());
}

TEST(AchievementList, WritingFailsWhenTheFolderCannotBeMade) {
  TempHome home;
  // A plain file under the folder's name blocks its creation for every user, which missing
  // permissions would not do for root.
  write_file(home.data_folder() / "zelk-library", "a file where the folder should be");
  EXPECT_FALSE(save_achievement_list(home.data_folder(), "g", sample()));
}

// One starting state on disk and which of the three things must be gone after the delete.
struct DeleteCase {
  std::string list;      // ID.json content, empty for none
  std::string unlocked;  // ID.txt content
  bool list_gone, txt_gone, icons_gone;
};

TEST(AchievementList, DeletingRemovesOnlyWhatFollowsSteam) {
  const std::string kept = read_file(golden);
  // An array of objects with names by language, which is not a kept list, so the delete has to
  // leave it and everything beside it alone.
  const std::string own = R"([{"id": 1, "name": {"fr": "Un"}}])";
  // Nothing goes unless the list reads as a kept one; then the list and the icons go. The unlocked
  // list goes with them only if its first line is exactly "# steam", so a carriage return or a
  // marker further down keeps it. The damaged list is the golden file without its last byte, the
  // closing brace, since that file has no final newline.
  const std::vector<DeleteCase> cases = {
      {kept, "# steam\n256 100 5\n", true, true, true},
      {kept, "# steam\r\n256 100 5\n", true, false, true},
      {kept, "256 100 5\n# steam\n", true, false, true},
      {kept, "# steam\n\xFF", true, false, true},  // not UTF-8: not read, so kept
      {"", "# steam\n", false, false, false},
      {kept.substr(0, kept.size() - 1), "# steam\n", false, false, false},  // damaged list
      {own, "# steam\n", false, false, false},                              // the game's own catalogue
  };
  for (const auto& c : cases) {
    TempHome home;
    const fs::path data = home.data_folder();
    const fs::path json = data / "zelk-library/achievements/g.json";
    const fs::path txt = data / "achievements/g.txt";
    const fs::path icon = data / "achievements/icons/g/256.png";
    if (!c.list.empty()) write_file(json, c.list);
    write_file(txt, c.unlocked);
    write_file(icon, "png");
    delete_achievement_list(data, "g");
    // With no list written the file is absent before and after, so that case counts as gone
    // whatever list_gone says.
    EXPECT_EQ(!fs::exists(json), c.list_gone || c.list.empty()) << c.list << c.unlocked;
    EXPECT_EQ(!fs::exists(txt), c.txt_gone) << c.unlocked;
    EXPECT_EQ(!fs::exists(icon), c.icons_gone);
    if (c.list == own) {
      // The catalogue must still be readable, not merely present.
      EXPECT_TRUE(read_catalogue(data, "g"));
    }
  }
}

TEST(AchievementList, DeletingWithoutUnlockedListOrIconsIsQuiet) {
  TempHome home;
  ASSERT_TRUE(save_achievement_list(home.data_folder(), "g", sample()));
  delete_achievement_list(home.data_folder(), "g");
  EXPECT_FALSE(load_achievement_list(home.data_folder(), "g"));
}

TEST(AchievementList, TheLockIsOneForTheProcess) {
  // Two callers holding different mutexes would not keep each other out, so both calls must return
  // the same object.
  EXPECT_EQ(&achievement_list_lock(), &achievement_list_lock());
  std::lock_guard guard(achievement_list_lock());
}

}  // namespace
