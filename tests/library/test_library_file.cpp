// The library file: its written form, what the reader accepts, and the damaged-file rule.
#include <gtest/gtest.h>

#include <thread>

#include "library/library_file.hpp"
#include "platform/file_lock.hpp"
#include "support/temp_home.hpp"

namespace zelk::library {
namespace {

using testing::TempHome;

// Loading creates nothing on disk, while saving makes the missing folders, even for an empty list.
// The text has two-space indents and no final newline.
TEST(LibraryFile, MissingFileIsEmptyAndFirstSaveCreatesFolder) {
  TempHome home;
  EXPECT_TRUE(load_library(home.data_folder()).empty());
  EXPECT_FALSE(fs::exists(library_folder(home.data_folder())));
  ASSERT_TRUE(save_library(home.data_folder(), {}));
  EXPECT_EQ(testing::read_file(library_path(home.data_folder())), "{\n  \"games\": []\n}");
}

TEST(LibraryFile, WrittenFormAndRoundTrip) {
  TempHome home;
  std::vector<Game> games{
      Game{"half-life-2", "Half Life 2", R"(C:\Games\HL2\hl2.exe)", "half-life-2.png", 1700000000, 0},
      Game{"jeu", "Été \"x\"\n\x01", "/home/u/jeu.sh", "", 5, 18446744073709551615ull},
  };
  ASSERT_TRUE(save_library(home.data_folder(), games));
  std::string text = testing::read_file(library_path(home.data_folder()));
  EXPECT_EQ(text,
            "{\n  \"games\": [\n    {\n      \"id\": \"half-life-2\",\n      \"name\": \"Half Life 2\",\n"
            "      \"exe\": \"C:\\\\Games\\\\HL2\\\\hl2.exe\",\n      \"cover\": \"half-life-2.png\",\n"
            "      \"added\": 1700000000,\n      \"last\": 0\n    },\n    {\n      \"id\": \"jeu\",\n"
            "      \"name\": \"Été \\\"x\\\"\\n\\u0001\",\n      \"exe\": \"/home/u/jeu.sh\",\n      \"cover\": \"\",\n"
            "      \"added\": 5,\n      \"last\": 18446744073709551615\n    }\n  ]\n}");
  EXPECT_EQ(load_library(home.data_folder()), games);
}

// Fields may be missing and unknown keys are skipped. An array form is read too: its first element
// is the list of games, and each game is an array in the order id, name, exe, cover, added, last,
// where a short one leaves the rest at their defaults. Duplicate ids are accepted, so commands
// have to cope with them.
TEST(LibraryFile, AcceptedForms) {
  struct Case {
    const char* text;
    std::vector<Game> games;
  };
  const Case cases[] = {
      {"{}", {}},
      {"[]", {}},
      {" \t\r\n{\"games\":[]} \n", {}},
      {R"({"games":[{"name":"Doom"}]})", {Game{"", "Doom", "", "", 0, 0}}},
      {R"({"x":1,"games":[{"last":2,"zz":[1,{}],"id":"a"}]})", {Game{"a", "", "", "", 0, 2}}},
      {R"([[["a","b","c","d",1,2],["e"]]])", {Game{"a", "b", "c", "d", 1, 2}, Game{"e", "", "", "", 0, 0}}},
      {R"({"games":[{"id":"a"},{"id":"a"}]})", {Game{"a", "", "", "", 0, 0}, Game{"a", "", "", "", 0, 0}}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_library(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.games) << c.text;
  }
}

// Numbers must be plain unsigned integers: 1e3 is refused although its value is whole, and
// 18446744073709551616 is one more than 64 bits hold. A repeated key, a seventh array element,
// text after the end and bytes that are not UTF-8 are refused as well.
TEST(LibraryFile, RefusedForms) {
  const char* cases[] = {
      "\xEF\xBB\xBF{}",
      R"({"games":[{"added":-1}]})",
      R"({"games":[{"added":1.5}]})",
      R"({"games":[{"last":1e3}]})",
      R"({"games":[{"added":"1"}]})",
      R"({"games":[{"cover":null}]})",
      R"({"games":[{"id":"a","id":"b"}]})",
      R"({"games":[]} x)",
      R"({"games":{}})",
      R"({"games":[["a","b","c","d",1,2,3]]})",
      R"([[],1])",
      R"({"games":[{"added":18446744073709551616}]})",
      "{\"games\":[{\"name\":\"\xff\"}]}",
      "",
      "null",
      "5",
  };
  for (const char* text : cases) EXPECT_FALSE(parse_library(text)) << text;
  // Balanced brackets 200 levels deep must end in a refusal, without the nesting exhausting the
  // reader.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  EXPECT_FALSE(parse_library(deep));
}

// The reader keeps just the fields of Game, so a load followed by a save loses anything else that
// was in the file.
TEST(LibraryFile, UnknownKeysAreDroppedBySave) {
  TempHome home;
  testing::write_file(library_path(home.data_folder()), R"({"games":[{"id":"a","extra":true}],"more":1})");
  auto games = load_library(home.data_folder());
  ASSERT_EQ(games.size(), 1u);
  ASSERT_TRUE(save_library(home.data_folder(), games));
  std::string text = testing::read_file(library_path(home.data_folder()));
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_EQ(text.find("more"), std::string::npos);
}

TEST(LibraryFile, DamagedFileIsKeptAsideBeforeAnySave) {
  TempHome home;
  // One bad field makes the whole file damaged: the game is not kept with a default, because the
  // next save would then write that loss over the original.
  const std::string damaged = R"({"games":[{"id":"precious","added":-1}]})";
  testing::write_file(library_path(home.data_folder()), damaged);
  fs::path aside = library_folder(home.data_folder()) / "library.damaged.json";
  // A reader (the tracker's tick, the view) leaves the file where it is.
  EXPECT_TRUE(load_library(home.data_folder()).empty());
  EXPECT_EQ(testing::read_file(library_path(home.data_folder())), damaged);
  EXPECT_FALSE(fs::exists(aside));
  {
    LibraryLock lock;
    // Unlike load_library, this moves the damaged file to library.damaged.json before giving an
    // empty list, so the save that follows has nothing to overwrite.
    auto games = load_library_for_change(lock, home.data_folder());
    ASSERT_TRUE(games) << games.error();
    EXPECT_TRUE(games->empty());
    EXPECT_EQ(testing::read_file(aside), damaged);
    ASSERT_TRUE(save_library(lock, home.data_folder(), {Game{"new", "New", "", "", 1, 0}}));
  }
  EXPECT_EQ(testing::read_file(aside), damaged);
  EXPECT_EQ(load_library(home.data_folder()).size(), 1u);
}

// The set-aside names count up: first no number, then -2, then -3. Reusing a name would destroy
// the user's only copy of an earlier library.
TEST(LibraryFile, LaterDamagedFilesNeverReplaceAnEarlierSetAside) {
  TempHome home;
  const fs::path folder = library_folder(home.data_folder());
  for (const char* bytes : {"first{", "second{", "third{"}) {
    testing::write_file(library_path(home.data_folder()), bytes);
    LibraryLock lock;
    ASSERT_TRUE(load_library_for_change(lock, home.data_folder()));
  }
  EXPECT_EQ(testing::read_file(folder / "library.damaged.json"), "first{");
  EXPECT_EQ(testing::read_file(folder / "library.damaged-2.json"), "second{");
  EXPECT_EQ(testing::read_file(folder / "library.damaged-3.json"), "third{");
  // The file is moved, not copied: after the last load with no save, nothing is left at its path.
  EXPECT_FALSE(fs::exists(library_path(home.data_folder())));
}

TEST(LibraryFile, TheLockIsTakenOnTheDataFolderAtTheFirstLoad) {
  TempHome home;
  const fs::path lock_file = home.data_folder() / "zelk-library.lock";
  LibraryLock lock;
  // Not yet: a lock that is never used takes nothing.
  EXPECT_FALSE(fs::exists(lock_file));
  ASSERT_TRUE(load_library_for_change(lock, home.data_folder()));
  // The attempt itself succeeds but holds no value, which means the lock is taken. It works within
  // one process, so the test needs no second one.
  auto other = platform::FileLock::try_acquire(lock_file);
  ASSERT_TRUE(other) << other.error();
  EXPECT_FALSE(other->has_value()) << "another process could take it";
}

// A file that cannot be read is not the same as a damaged one: its games may be intact, so a
// change is refused instead of starting from an empty list. A plain load still gives an empty
// list.
TEST(LibraryFile, WriterRefusesAFileItCannotRead) {
  TempHome home;
  // Something that exists and cannot be read as a file.
  fs::create_directories(library_path(home.data_folder()));
  EXPECT_TRUE(load_library(home.data_folder()).empty());
  LibraryLock lock;
  auto games = load_library_for_change(lock, home.data_folder());
  ASSERT_FALSE(games);
  EXPECT_EQ(games.error(), "bibliothèque illisible : Is a directory (os error 21)");
}

TEST(LibraryFile, OversizedFileIsKeptAside) {
  TempHome home;
  // The JSON is well formed and the name alone is 33 MiB, so the size is the only reason to refuse
  // it. Comparing sizes afterwards shows that it was moved whole.
  std::string huge = "{\"games\":[{\"name\":\"" + std::string(33u << 20, 'a') + "\"}]}";
  testing::write_file(library_path(home.data_folder()), huge);
  LibraryLock lock;
  auto games = load_library_for_change(lock, home.data_folder());
  ASSERT_TRUE(games) << games.error();
  EXPECT_TRUE(games->empty());
  EXPECT_EQ(fs::file_size(library_folder(home.data_folder()) / "library.damaged.json"), huge.size());
}

TEST(LibraryFile, SaveFailureGivesTheSystemText) {
  TempHome home;
  // A file where the library folder should be.
  testing::write_file(home.data_folder() / "zelk-library", "x");
  auto saved = save_library(home.data_folder(), {});
  ASSERT_FALSE(saved);
  // The error number depends on which system call fails, so only the form of the text is checked.
  EXPECT_NE(saved.error().find(" (os error "), std::string::npos) << saved.error();
}

// The lock must cover the load, the change and the save together. If it covered the save alone,
// two threads could load the same list and the later save would drop the other's game. With it, 8
// threads of 10 games give 80.
TEST(LibraryFile, ConcurrentChangesUnderTheLockLoseNothing) {
  TempHome home;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is copied, because the loop goes on changing t while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        LibraryLock lock;
        auto games = load_library_for_change(lock, home.data_folder());
        ASSERT_TRUE(games);
        games->push_back(Game{std::to_string(t) + "-" + std::to_string(i), "g", "", "", 0, 0});
        ASSERT_TRUE(save_library(lock, home.data_folder(), *games));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(load_library(home.data_folder()).size(), 80u);
}

// A library that reads as empty only because its file could not be read says so,
// with where the file is and where its copy lies or will lie; the reading itself
// changes nothing.
TEST(LibraryUnread, EachDamageIsToldWithItsPaths) {
  // A sound library to damage: cutting its last three characters, }]}, leaves JSON that never
  // closes.
  const std::string good = R"({"games":[{"id":"a","name":"A"}]})";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case damaged[] = {
      {"truncated", good.substr(0, good.size() - 3)},
      {"not JSON", "Bonjour"},
      {"over 32 MiB", "{\"games\":[{\"name\":\"" + std::string(33u << 20, 'a') + "\"}]}"},
      {"one wrong-typed field", R"({"games":[{"id":"a","name":"A"},{"id":"b","added":"hier"}]})"},
  };
  for (const Case& c : damaged) {
    TempHome home;
    const fs::path data = home.data_folder();
    testing::write_file(library_path(data), c.bytes);
    // A copy set aside before: the next one goes beside it.
    testing::write_file(library_folder(data) / "library.damaged.json", "older{");
    auto unread = library_unread(data);
    ASSERT_TRUE(unread) << c.what;
    EXPECT_EQ(unread->file, library_path(data)) << c.what;
    // The first set-aside name is taken, so the path told is the one the next move would use,
    // although nothing has been moved yet.
    EXPECT_EQ(unread->copy, library_folder(data) / "library.damaged-2.json") << c.what;
    EXPECT_FALSE(unread->moved) << c.what;
    EXPECT_EQ(fs::file_size(library_path(data)), c.bytes.size()) << c.what;
    EXPECT_FALSE(fs::exists(library_folder(data) / "library.damaged-2.json")) << c.what;
  }
}

// Once a damaged file has been moved, the library path alone looks like that of a new user. The
// copy lying beside it is what keeps the message alive.
TEST(LibraryUnread, ACopySetAsideIsToldUntilTheLibraryHoldsGamesAgain) {
  TempHome home;
  const fs::path data = home.data_folder();
  EXPECT_FALSE(library_unread(data)) << "a new user";
  testing::write_file(library_path(data), "{\"games\":[");
  {
    LibraryLock lock;
    ASSERT_TRUE(load_library_for_change(lock, data));
    testing::write_file(library_path(data), "third{");
    // The second damaged file goes to -2, and the message then points to this latest copy, not to
    // the first.
    ASSERT_TRUE(load_library_for_change(lock, data));
  }
  auto unread = library_unread(data);
  ASSERT_TRUE(unread);
  EXPECT_EQ(unread->copy, library_folder(data) / "library.damaged-2.json");
  EXPECT_TRUE(unread->moved);
  // A change that left no game (a removal) still leaves the user without their games.
  ASSERT_TRUE(save_library(data, {}));
  EXPECT_TRUE(library_unread(data));
  // One saved game is enough to end the message.
  ASSERT_TRUE(save_library(data, {Game{"a", "A", "", "", 0, 0}}));
  EXPECT_FALSE(library_unread(data));
}

// A folder at the library's path is refused by the writer and not set aside, so there is no copy
// to point to; the message gives the file's path alone.
TEST(LibraryUnread, AFileThatCannotBeOpenedHasNoCopy) {
  TempHome home;
  fs::create_directories(library_path(home.data_folder()));
  auto unread = library_unread(home.data_folder());
  ASSERT_TRUE(unread);
  EXPECT_EQ(unread->file, library_path(home.data_folder()));
  EXPECT_EQ(unread->copy, std::nullopt);
}

}  // namespace
}  // namespace zelk::library
