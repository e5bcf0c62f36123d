/*
 * Checks how play times are keyed, written as JSON, read back and kept from loss when their file
 * is damaged. Most tests put bytes or a Store into a temporary home, then look at both the result
 * and what is left in the folder. Loading moves a damaged file to a copy and gives an empty store,
 * whereas play_store leaves the file alone. Publishing changes what play_store gives for the rest
 * of the process, so the one test that publishes does it in a child process.
 */
#include "playtime/store.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "playtime/fakes.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_home.hpp"

namespace zelk::playtime {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

// Spelled out here rather than asked of the code under test, so a change of the file's place makes
// these tests fail.
fs::path store_file(const TempHome& home) { return home.data_folder() / "zelk-library" / "playtime.json"; }

// The result is the key that play times are filed under, so a change in folding would part saved
// records from their games. Folding goes beyond ASCII (É becomes é) but leaves ß as it is. Nothing
// is resolved or trimmed: doubled slashes, dot segments and outer spaces stay.
TEST(NormalisePath, SlashesBecomeBackslashesAndCaseFolds) {
  EXPECT_EQ(normalise_path("C:/Games/Foo/FOO.EXE"), "c:\\games\\foo\\foo.exe");
  EXPECT_EQ(normalise_path("D:\\Jeux\\Été\\x.exe"), "d:\\jeux\\été\\x.exe");
  EXPECT_EQ(normalise_path("/home/Bob/Games//Straße/Game.x86_64"), "\\home\\bob\\games\\\\straße\\game.x86_64");
  EXPECT_EQ(normalise_path(" ./a/../B "), " .\\a\\..\\b ");
}

TEST(PlayKey, ExeWhenSetElseIdAsStored) {
  EXPECT_EQ(play_key(testing::game("x", "X", "C:/Games/X.EXE")), "c:\\games\\x.exe");
  // An id is used exactly as stored: "My-Id" keeps its capitals, where a path would lose them.
  EXPECT_EQ(play_key(testing::game("My-Id", "X", "")), "My-Id");
}

TEST(PlayStore, MissingFileIsEmptyAndTouchesNothing) {
  TempHome home;
  auto store = load_play_store(home.data_folder());
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(*store, Store{});
  // Loading for a new user must not create the folder either.
  EXPECT_FALSE(fs::exists(home.data_folder()));
}

TEST(PlayStore, WrittenFormIsCompactAndInKeyOrder) {
  TempHome home;
  Store store;
  // The unlocks are given as 6 then 1 and must come out as 1 then 6, while the days 3, 1 keep the
  // order they were given in.
  store.games["b"] = Play{10, 20, {3, 1}, {{6, 7}, {1, 5}}};
  store.games["c:\\games\\a.exe"] = Play{};
  store.days = {5, -2};
  store.found_again = true;
  store.unlocked = {{8, 100}, {1, 50}};
  ASSERT_TRUE(save_play_store(home.data_folder(), store));
  // Compared byte for byte, so field order, spacing and the doubled backslashes of the key all
  // count. Empty fields are written out too, as for the second game.
  EXPECT_EQ(testing::read_file(store_file(home)),
            R"({"games":{"b":{"seconds":10,"last":20,"days":[3,1],"unlocked":{"1":5,"6":7}},)"
            R"("c:\\games\\a.exe":{"seconds":0,"last":0,"days":[],"unlocked":{}}},)"
            R"("days":[5,-2],"found_again":true,"unlocked":{"1":50,"8":100}})");
  EXPECT_FALSE(fs::exists(store_file(home).parent_path() / "playtime.new"));
  auto back = load_play_store(home.data_folder());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, store);
}

TEST(PlayStore, LenientWhereTheFormAllows) {
  struct Case {
    const char* bytes;
    Store expected;
  };
  // Fields left out take their defaults, and unknown ones are passed over even when they repeat a
  // name inside. A game listed twice keeps its last record, here 2 seconds. An unlock id may have
  // leading zeros, so "007" is 7, and the largest value of each integer type must survive.
  const std::vector<Case> cases = {
      {" {} \n", Store{}},
      {R"({"other":{"x":1,"x":[null]},"days":[-3]})", Store{{}, {-3}, false, {}}},
      {R"({"games":{"k":{"seconds":1},"k":{"seconds":2,"extra":{"a":1,"a":2}}}})",
       Store{{{"k", Play{2, 0, {}, {}}}}, {}, false, {}}},
      {R"({"unlocked":{"0":1,"4294967295":2,"007":3}})", Store{{}, {}, false, {{0, 1}, {7, 3}, {4294967295u, 2}}}},
      {R"({"games":{"k":{"seconds":18446744073709551615,"last":0,"days":[9223372036854775807]}}})",
       Store{{{"k", Play{UINT64_MAX, 0, {INT64_MAX}, {}}}}, {}, false, {}}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_store(c.bytes);
    ASSERT_TRUE(parsed.has_value()) << c.bytes << " : " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.bytes;
  }
}

TEST(PlayStore, DamagedFilesAreSetAsideAndTheStoreStartsEmpty) {
  // The other side of the lenient cases: a repeated field or unlock id is damage, though a
  // repeated game is not. Null does not stand for a missing field, and 1e3 or 1.0 is refused
  // although its value is whole. 18446744073709551616 and 4294967296 are each one more than their
  // type holds.
  const std::vector<std::string> damaged = {
      "",
      "  \n\t",
      "[]",
      R"({"found_again":1})",
      R"({"found_again":null})",
      R"({"games":{"k":{"seconds":-1}}})",
      R"({"games":{"k":{"seconds":1.5}}})",
      R"({"games":{"k":{"seconds":1e3}}})",
      R"({"games":{"k":{"last":null}}})",
      R"({"games":{"k":{"seconds":18446744073709551616}}})",
      R"({"games":{"k":{"seconds":1,"seconds":2}}})",
      R"({"games":{"k":{"unlocked":{"1":1,"1":2}}}})",
      R"({"games":{"k":{"days":[9223372036854775808]}}})",
      R"({"games":[]})",
      R"({"unlocked":{"a":1}})",
      R"({"unlocked":{"-1":1}})",
      R"({"unlocked":{"4294967296":1}})",
      R"({"unlocked":{"":1}})",
      R"({"unlocked":{" 1":1}})",
      R"({"unlocked":{"1":1,"1":1}})",
      R"({"days":[1],"days":[2]})",
      R"({"days":[1.0]})",
      R"({} x)",
      "\xEF\xBB\xBF{}",
      std::string(200, '[') + std::string(200, ']'),
  };
  for (const auto& bytes : damaged) {
    // A new home for each case, or the second copy would find the plain name taken and get a
    // numbered one.
    TempHome home;
    testing::write_file(store_file(home), bytes);
    auto store = load_play_store(home.data_folder());
    ASSERT_TRUE(store.has_value()) << bytes;
    EXPECT_EQ(*store, Store{}) << bytes;
    EXPECT_FALSE(fs::exists(store_file(home))) << bytes;
    EXPECT_EQ(testing::read_file(store_file(home).parent_path() / "playtime.damaged.json"), bytes);
  }
}

TEST(PlayStore, AHugeFileIsSetAsideWithoutBeingRead) {
  TempHome home;
  // Valid JSON with an empty list, padded with spaces to just over 64 MiB: its size alone can make
  // it count as damaged.
  std::string bytes = "{\"days\":[" + std::string((64u << 20) + 16, ' ') + "]}";
  testing::write_file(store_file(home), bytes);
  auto store = load_play_store(home.data_folder());
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(*store, Store{});
  EXPECT_EQ(fs::file_size(store_file(home).parent_path() / "playtime.damaged.json"), bytes.size());
}

TEST(PlayStore, AnEarlierDamagedCopyIsKept) {
  TempHome home;
  const fs::path folder = store_file(home).parent_path();
  testing::write_file(folder / "playtime.damaged.json", "old");
  testing::write_file(store_file(home), "new{");
  ASSERT_TRUE(load_play_store(home.data_folder()).has_value());
  // The load above moved the file away, so this is a new one. Numbering starts at -2 and goes on
  // past the names in use.
  testing::write_file(store_file(home), "newer{");
  ASSERT_TRUE(load_play_store(home.data_folder()).has_value());
  EXPECT_EQ(testing::read_file(folder / "playtime.damaged.json"), "old");
  EXPECT_EQ(testing::read_file(folder / "playtime.damaged-2.json"), "new{");
  EXPECT_EQ(testing::read_file(folder / "playtime.damaged-3.json"), "newer{");
}

TEST(PlayStore, ReadersBeforeThePublishNeverSetTheFileAside) {
  TempHome home;
  testing::write_file(store_file(home), "{broken");
  // Holds only while nothing is published in this process; after a publish, play_store would give
  // that store whatever the file says.
  EXPECT_EQ(play_store(home.data_folder()), Store{});
  EXPECT_EQ(testing::read_file(store_file(home)), "{broken");
  EXPECT_FALSE(fs::exists(store_file(home).parent_path() / "playtime.damaged.json"));
}

TEST(PlayStore, UnreadableFileIsAnErrorNotAnEmptyStore) {
  TempHome home;
  // A folder in the file's place: it exists, but cannot be read as a file.
  fs::create_directories(store_file(home));
  auto store = load_play_store(home.data_folder());
  // An empty store here would pass for a user without play times, and the next save could then
  // write over a record that was merely unreadable.
  ASSERT_FALSE(store.has_value());
  EXPECT_TRUE(store.error().starts_with("temps de jeu illisible : ")) << store.error();
  EXPECT_TRUE(fs::is_directory(store_file(home)));
}

TEST(PlayStore, ANameTakenByAFolderIsPassedOverWhenSettingAside) {
  TempHome home;
  testing::write_file(store_file(home), "{broken");
  // The folder has a file in it, so a rename could not replace it; the copy has to go under the
  // next name.
  testing::write_file(store_file(home).parent_path() / "playtime.damaged.json" / "keep", "x");
  auto store = load_play_store(home.data_folder());
  ASSERT_TRUE(store.has_value()) << store.error();
  EXPECT_EQ(testing::read_file(store_file(home).parent_path() / "playtime.damaged-2.json"), "{broken");
  EXPECT_TRUE(fs::exists(store_file(home).parent_path() / "playtime.damaged.json" / "keep"));
}

// Play times that read as nothing only because the file could not be read say
// so: before the writer's load (the file is still there, its copy to come), after
// it (the copy made, no game left), and for a file that cannot even be opened.
TEST(PlayStoreUnread, TellsTheDamageAndWhereTheCopyIs) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"truncated", R"({"games":{"k":{"seconds":12)"},
      {"not JSON", "Bonjour"},
      {"over the read limit", "{\"days\":[" + std::string((64u << 20) + 16, ' ') + "]}"},
      {"one wrong-typed field", R"({"games":{"k":{"seconds":"beaucoup"}}})"},
  };
  for (const Case& c : cases) {
    TempHome home;
    const fs::path data = home.data_folder();
    const fs::path copy = store_file(home).parent_path() / "playtime.damaged.json";
    testing::write_file(store_file(home), c.bytes);
    // Nothing has moved yet: the copy named here is where the load below will put the file.
    auto before = play_store_unread(data);
    ASSERT_TRUE(before) << c.what;
    EXPECT_EQ(before->file, store_file(home)) << c.what;
    EXPECT_EQ(before->copy, copy) << c.what;
    EXPECT_FALSE(before->moved) << c.what;

    ASSERT_TRUE(load_play_store(data)) << c.what;
    auto after = play_store_unread(data);
    // The load wrote no new file, so the damaged copy is what remains to tell of the loss.
    ASSERT_TRUE(after) << c.what;
    EXPECT_EQ(after->copy, copy) << c.what;
    EXPECT_TRUE(after->moved) << c.what;
  }
}

TEST(PlayStoreUnread, NothingToTellOnceTheStoreHoldsGamesOrForANewUser) {
  TempHome home;
  const fs::path data = home.data_folder();
  EXPECT_FALSE(play_store_unread(data));
  // A copy left from earlier damage is no news once the store holds a game again.
  testing::write_file(store_file(home).parent_path() / "playtime.damaged.json", "old{");
  Store store;
  store.games["k"].seconds = 60;
  ASSERT_TRUE(save_play_store(data, store));
  EXPECT_FALSE(play_store_unread(data));

  fs::remove(store_file(home));
  fs::create_directories(store_file(home));
  auto unread = play_store_unread(data);
  ASSERT_TRUE(unread);
  // The old copy is still in the folder, but it did not come from this unreadable file, so it must
  // not be named.
  EXPECT_EQ(unread->copy, std::nullopt);
}

TEST(PlayStore, AStoreOfVeryManyGamesAndUnlocksIsSavedAndReadBack) {
  // What a hand-made file may hold: the tracker saves it again every 30 seconds.
  TempHome home;
  Store store;
  for (int i = 0; i < 200000; ++i)
    store.games["g" + std::to_string(i)] = Play{static_cast<std::uint64_t>(i), 0, {}, {}};
  // Ids go out as text keys and come back as numbers; each holds itself as its value, so a
  // mixed-up pair would break the equality below.
  for (std::uint32_t id = 0; id < 200000; ++id) store.unlocked[id] = id;
  ASSERT_TRUE(save_play_store(home.data_folder(), store));
  auto back = load_play_store(home.data_folder());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, store);
}

TEST(PlayStore, FailedSaveLeavesTheOldFile) {
  TempHome home;
  Store old;
  old.days = {1};
  ASSERT_TRUE(save_play_store(home.data_folder(), old));
  Store fresh;
  // Each game takes some 50 bytes, about 5,000 in all, so the limit of 1024 cuts the write short,
  // while the old store fitted easily.
  for (int i = 0; i < 100; ++i) fresh.games["g" + std::to_string(i)] = Play{};
  // The write stops part-way, as on a full disk.
  EXPECT_FALSE(testing::with_file_size_limit(1024, [&] { return save_play_store(home.data_folder(), fresh); }));
  EXPECT_EQ(*load_play_store(home.data_folder()), old);
  // One entry, the old file: the failed save must clear away what it had begun.
  EXPECT_EQ(std::distance(fs::directory_iterator(store_file(home).parent_path()), fs::directory_iterator()), 1);
}

TEST(PlayStore, SavesAtTheSameTimeNeverMixTheirBytes) {
  TempHome home;
  // Each writer's store is large enough to take several writes of the system.
  std::vector<Store> stores(6);
  // Both the keys and the seconds carry the writer's number, so a file with entries from two
  // writers equals none of the stores.
  for (std::size_t w = 0; w < stores.size(); ++w) {
    for (int i = 0; i < 20000; ++i)
      stores[w].games["w" + std::to_string(w) + "-" + std::to_string(i)] = Play{w, 0, {}, {}};
  }
  std::vector<std::thread> writers;
  for (std::size_t w = 0; w < stores.size(); ++w) {
    // The writer's number is captured by value because the loop moves on while the thread runs;
    // the stores are shared but only read.
    writers.emplace_back([&, w] {
      for (int round = 0; round < 5; ++round) EXPECT_TRUE(save_play_store(home.data_folder(), stores[w]));
    });
  }
  for (auto& t : writers) t.join();
  // Parsed straight from the bytes, since load_play_store would set a mixed file aside and return
  // an empty store without an error. Which writer comes last is left open.
  auto back = parse_store(testing::read_file(store_file(home)));
  ASSERT_TRUE(back) << back.error();
  EXPECT_NE(std::find(stores.begin(), stores.end(), *back), stores.end());
  EXPECT_EQ(std::distance(fs::directory_iterator(store_file(home).parent_path()), fs::directory_iterator()), 1);
}

// A publish lasts for the process: it is made in a child process of its own, so
// that every other test still reads before the first publish, in any order.
TEST(PlayStoreCache, ReadersLoadUntilThePublishThenSeeItWhateverTheFile) {
  // In this style the child runs the test program afresh up to the statement below, instead of
  // going on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A failed EXPECT in the child would not reach the parent, so the results travel as the exit
  // code and a line on stderr that shows which step went wrong. The order matters: the file (day
  // 7) is read before the publish (day 8), then removed, so the last read can come only from what
  // was published.
  EXPECT_EXIT(
      {
        TempHome home;
        Store on_disk;
        on_disk.days = {7};
        const bool saved = save_play_store(home.data_folder(), on_disk);
        const bool read_from_file = play_store(home.data_folder()) == on_disk;
        Store published;
        published.days = {8};
        publish_play_store(published);
        fs::remove(store_file(home));
        const bool read_published = play_store(home.data_folder()) == published;
        std::fprintf(stderr, "saved %d, file %d, published %d\n", saved, read_from_file, read_published);
        std::exit(saved && read_from_file && read_published ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "saved 1, file 1, published 1");
}

TEST(PlayRecord, CopyOfTheGamesRecordOrEmpty) {
  std::map<std::string, Play> games;
  games["c:\\games\\x.exe"] = Play{42, 1, {3}, {{1, 9}}};
  games["by-id"] = Play{7, 0, {}, {}};
  EXPECT_EQ(play_record(games, testing::game("x", "X", "C:/Games/X.EXE")).seconds, 42u);
  EXPECT_EQ(play_record(games, testing::game("by-id", "Y", "")).seconds, 7u);
  // Ids are matched with their case, so this finds nothing, whereas the path above is found in
  // spite of its capitals and slashes. No record gives an empty Play, not an error.
  EXPECT_EQ(play_record(games, testing::game("BY-ID", "Y", "")), Play{});
  EXPECT_EQ(play_record(games, testing::game("z", "Z", "C:/Games/Z.exe")), Play{});
}

}  // namespace
}  // namespace zelk::playtime
