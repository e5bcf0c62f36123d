// The achievements watcher on a real data folder and a fake Steam tree: Steam's
// statistics files become unlocked lists, and new unlocks become notices.
#include "steam/watcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include "base/clock.hpp"
#include "base/threads.hpp"
#include "library/library_file.hpp"
#include "platform/file_watch.hpp"
#include "steam/achievement_list.hpp"
#include "steam/languages.hpp"
#include "support/recording_app.hpp"
#include "support/steam_kv_writer.hpp"
#include "support/steam_registry_file.hpp"
#include "support/temp_home.hpp"

namespace zelk::steam {
namespace {

namespace fs = std::filesystem;
using testing::StatUnlock;
using testing::TempHome;

using testing::RecordingApp;

constexpr std::uint32_t account = 4242;

class WatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.set_env("LANGUAGE", "fr_FR");
    steam_ = home_.root() / "steam";
    fs::create_directories(steam_ / "appcache" / "stats");
    set_active_user(account);
  }

  void set_active_user(std::uint32_t user) { testing::write_steam_registry(home_.root(), steam_, user); }

  fs::path data() const { return home_.data_folder(); }
  fs::path list_path(const std::string& id) const { return data() / "achievements" / (id + ".txt"); }
  fs::path stats_path(std::uint32_t app, std::uint32_t user = account) const {
    return steam_ / "appcache" / "stats" /
           ("UserGameStats_" + std::to_string(user) + "_" + std::to_string(app) + ".bin");
  }

  // A library game with a stored Steam list of `count` achievements named "A0"...
  void add_game(const std::string& id, const std::string& name, std::uint32_t app, std::uint32_t count = 3) {
    games_.push_back(library::Game{id, name, "/games/" + id + ".exe", "", 1, 0});
    ASSERT_TRUE(library::save_library(data(), games_));
    Kept kept;
    kept.steam = app;
    kept.lang = "french";
    kept.at = 1;
    kept.exe = "/games/" + id + ".exe";
    for (std::uint32_t i = 0; i < count; ++i)
      kept.items.push_back(Entry{256 + i, "A" + std::to_string(i), "", false, ""});
    ASSERT_TRUE(save_achievement_list(data(), id, kept));
  }

  void write_stats(std::uint32_t app, const std::vector<StatUnlock>& unlocks) {
    testing::write_file(stats_path(app), testing::user_stats_file(unlocks));
  }

  AchievementsWatcher make_watcher() {
    return AchievementsWatcher(app_, data(), [this](notices::Notice n) { notices_.push_back(std::move(n)); });
  }

  // Runs passes until the next one rebuilds the watched set, so the next pass sees changes of the library.
  static void pass_to_rebuild(AchievementsWatcher& w) {
    while (w.state().pass_count % 5 != 0) w.pass();
  }

  TempHome home_;
  fs::path steam_;
  RecordingApp app_;
  std::vector<notices::Notice> notices_;
  std::vector<library::Game> games_;
};

TEST_F(WatcherTest, FirstPassWritesListsButAnnouncesNothing) {
  add_game("portal", "Portal", 400);
  write_stats(400, {{1, 0, 1000}, {1, 2, 2000}});
  testing::write_file(list_path("other"), "5 100 77\n");  // a list of another program

  auto w = make_watcher();
  w.pass();

  EXPECT_EQ(testing::read_file(list_path("portal")), "# steam\n256 100 1000\n258 100 2000\n");
  EXPECT_TRUE(notices_.empty());
  EXPECT_TRUE(app_.events.empty());
  EXPECT_FALSE(w.state().first_pass);
  EXPECT_EQ(w.state().lists_seen.at("portal").unlocked, (std::vector<std::uint32_t>{256, 258}));
  EXPECT_EQ(w.state().lists_seen.at("other").unlocked, (std::vector<std::uint32_t>{5}));
}

TEST_F(WatcherTest, OneSteamUnlockGivesOneNoticeThenOneEvent) {
  add_game("portal", "Portal", 400);
  write_stats(400, {{1, 0, 1000}});
  auto w = make_watcher();
  w.pass();

  write_stats(400, {{1, 0, 1000}, {1, 1, 1500}});
  w.pass();

  EXPECT_EQ(testing::read_file(list_path("portal")), "# steam\n256 100 1000\n257 100 1500\n");
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].name, "A1");
  EXPECT_EQ(notices_[0].game, "Portal");
  EXPECT_EQ(notices_[0].heading, notices::notice_title());
  EXPECT_EQ(notices_[0].heading, "Succès débloqué");
  EXPECT_EQ(notices_[0].score, 0u);
  EXPECT_FALSE(notices_[0].icon_url);
  EXPECT_FALSE(notices_[0].mark);
  EXPECT_EQ(notices_[0].seq, 0u);
  EXPECT_EQ(notices_[0].place, "");
  EXPECT_EQ(notices_[0].scale, 1.0);
  EXPECT_EQ(app_.events, (std::vector<std::string>{"zelk-achievements@main:null"}));

  // Nothing changed: nothing more.
  w.pass();
  EXPECT_EQ(notices_.size(), 1u);
  EXPECT_EQ(app_.events.size(), 1u);
}

TEST_F(WatcherTest, TwoUnlocksGiveTwoNoticesInIdOrderAndOneEvent) {
  add_game("portal", "Portal", 400);
  write_stats(400, {});
  auto w = make_watcher();
  w.pass();

  write_stats(400, {{1, 2, 900}, {1, 0, 950}});
  w.pass();

  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_EQ(notices_[0].name, "A0");
  EXPECT_EQ(notices_[1].name, "A2");
  EXPECT_EQ(app_.events.size(), 1u);
}

TEST_F(WatcherTest, ListOfAnotherProgramAfterStartAnnouncesEachUnlock) {
  auto w = make_watcher();
  w.pass();
  testing::write_file(list_path("elsewhere"), "3 100 10\n1 100 20\n2 50 0\n9 100 5 extra\n");
  testing::write_file(data() / "achievements" / "shout.TXT", "1 100 10\n");
  w.pass();

  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_EQ(notices_[0].name, "Succès n° 1");
  EXPECT_EQ(notices_[1].name, "Succès n° 3");
  EXPECT_EQ(notices_[0].game, "elsewhere");
  EXPECT_EQ(app_.events.size(), 1u);
}

TEST_F(WatcherTest, CatalogueGivesHeadingNameScoreAndIcon) {
  games_.push_back(library::Game{"mine", "My Game", "/games/mine.exe", "", 1, 0});
  ASSERT_TRUE(library::save_library(data(), games_));
  testing::write_file(data() / "zelk-library" / "achievements" / "mine.json",
                      R"({"unlocked": {"de": "Geschafft", "fr": "Bravo"},
                          "items": [{"id": 7, "name": {"en": "Seven", "fr": "Sept"}, "score": 15}]})");
  const std::string png("\x89PNG\r\n\x1a\n0000", 12);
  testing::write_file(data() / "achievements" / "icons" / "mine" / "7.png", png);
  auto w = make_watcher();
  w.pass();

  testing::write_file(list_path("mine"), "7 100 123\n");
  w.pass();

  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].heading, "Bravo");
  EXPECT_EQ(notices_[0].name, "Sept");
  EXPECT_EQ(notices_[0].score, 15u);
  EXPECT_EQ(notices_[0].game, "My Game");
  ASSERT_TRUE(notices_[0].icon_url);
  EXPECT_TRUE(notices_[0].icon_url->starts_with("data:image/png;base64,"));
}

TEST_F(WatcherTest, UnlockThatStaysGivesNoNoticeAndOneThatComesBackDoes) {
  auto w = make_watcher();
  w.pass();
  testing::write_file(list_path("x"), "1 100 10\n");
  w.pass();
  ASSERT_EQ(notices_.size(), 1u);

  testing::write_file(list_path("x"), "1 100 99\n");  // another time, still unlocked
  w.pass();
  EXPECT_EQ(notices_.size(), 1u);

  testing::write_file(list_path("x"), "1 100 0\n");  // percent without time: locked
  w.pass();
  EXPECT_EQ(notices_.size(), 1u);

  testing::write_file(list_path("x"), "1 100 12\n");
  w.pass();
  EXPECT_EQ(notices_.size(), 2u);
  EXPECT_EQ(app_.events.size(), 2u);
}

TEST_F(WatcherTest, SameTextLeavesTheListFileUntouched) {
  add_game("portal", "Portal", 400);
  write_stats(400, {{1, 0, 1000}});
  auto w = make_watcher();
  w.pass();
  struct stat before {};
  ASSERT_EQ(::stat(list_path("portal").c_str(), &before), 0);

  // Steam rewrites its file with another layout but the same unlocks.
  testing::KvWriter kv;
  kv.section("cache").int32("crc", 99).section("1").int32("data", 1).section("AchievementTimes").int32("0", 1000);
  testing::write_file(stats_path(400), kv.finish());
  w.pass();

  struct stat after {};
  ASSERT_EQ(::stat(list_path("portal").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_TRUE(notices_.empty());
  EXPECT_TRUE(app_.events.empty());
}

TEST_F(WatcherTest, RewriteWithinTheSameFileTimeIsStillSeen) {
  add_game("portal", "Portal", 400);
  write_stats(400, {{1, 0, 1000}});
  auto w = make_watcher();
  w.pass();
  struct stat first {};
  ASSERT_EQ(::stat(stats_path(400).c_str(), &first), 0);

  // Steam writes again within the file system's time granularity.
  write_stats(400, {{1, 0, 1000}, {1, 1, 1001}});
  struct timespec times[2] = {first.st_atim, first.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, stats_path(400).c_str(), times, 0), 0);
  w.pass();

  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].name, "A1");
}

TEST_F(WatcherTest, FailedListWriteIsTriedAgainWithoutWaitingForSteam) {
  add_game("portal", "Portal", 400);
  write_stats(400, {{1, 0, 1000}});
  fs::create_directories(list_path("portal"));  // a folder in the list's place: the write fails
  auto w = make_watcher();
  w.pass();
  EXPECT_TRUE(fs::is_directory(list_path("portal")));

  fs::remove(list_path("portal"));
  w.pass();  // Steam's file has not changed since

  EXPECT_EQ(testing::read_file(list_path("portal")), "# steam\n256 100 1000\n");
  EXPECT_TRUE(notices_.empty());  // its unlocks become the baseline
  EXPECT_EQ(app_.events.size(), 1u);
}

TEST_F(WatcherTest, RemovedStatisticsCutOnlyASteamListBack) {
  add_game("portal", "Portal", 400);
  add_game("hl", "Half-Life", 70);
  write_stats(400, {{1, 0, 1000}});
  testing::write_file(list_path("hl"), "1 100 5\n");  // not a list that follows Steam
  auto w = make_watcher();
  w.pass();
  ASSERT_EQ(testing::read_file(list_path("portal")), "# steam\n256 100 1000\n");

  fs::remove(stats_path(400));
  w.pass();

  EXPECT_EQ(testing::read_file(list_path("portal")), "# steam\n");
  EXPECT_EQ(testing::read_file(list_path("hl")), "1 100 5\n");
  EXPECT_TRUE(notices_.empty());
}

TEST_F(WatcherTest, GameJoinsAtTheNextRebuildWithABaselineAndOneEvent) {
  auto w = make_watcher();
  w.pass();
  add_game("portal", "Portal", 400);
  write_stats(400, {{1, 0, 1000}});
  w.pass();
  EXPECT_FALSE(fs::exists(list_path("portal")));  // not yet watched

  pass_to_rebuild(w);
  w.pass();

  EXPECT_EQ(testing::read_file(list_path("portal")), "# steam\n256 100 1000\n");
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(app_.events, (std::vector<std::string>{"zelk-achievements@main:null"}));
  ASSERT_EQ(w.state().watched.size(), 1u);
  EXPECT_EQ(w.state().watched[0], (SteamWatch{"portal", 400}));
}

// Choosing the same app again deletes the game's lists, and the sync may fill the
// stored list again before any rebuild sees it empty: the unlocked list must come
// back without waiting for Steam to rewrite its file.
TEST_F(WatcherTest, DeletedListOfAWatchedGameComesBackAtTheNextRebuild) {
  add_game("portal", "Portal", 400);
  write_stats(400, {{1, 0, 1000}});
  auto w = make_watcher();
  w.pass();
  fs::remove(list_path("portal"));
  w.pass();
  EXPECT_FALSE(fs::exists(list_path("portal")));

  pass_to_rebuild(w);
  w.pass();
  EXPECT_EQ(testing::read_file(list_path("portal")), "# steam\n256 100 1000\n");
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(app_.events.size(), 1u);
}

TEST_F(WatcherTest, GameWithAnEmptyListIsNotWatched) {
  add_game("portal", "Portal", 400, 0);
  write_stats(400, {{1, 0, 1000}});
  auto w = make_watcher();
  w.pass();
  EXPECT_TRUE(w.state().watched.empty());
  EXPECT_FALSE(fs::exists(list_path("portal")));
}

TEST_F(WatcherTest, AnotherSteamAccountRewritesListsWithoutNotices) {
  add_game("portal", "Portal", 400);
  add_game("hl", "Half-Life", 70);
  write_stats(400, {{1, 0, 1000}});
  write_stats(70, {{1, 0, 50}});
  testing::write_file(stats_path(400, 777), testing::user_stats_file({{1, 0, 1000}, {1, 1, 3000}}));
  testing::write_file(stats_path(70, 777), testing::user_stats_file({{1, 0, 50}}));
  auto w = make_watcher();
  w.pass();

  set_active_user(777);
  pass_to_rebuild(w);
  w.pass();

  EXPECT_EQ(w.state().steam_user->account, 777u);
  EXPECT_EQ(testing::read_file(list_path("portal")), "# steam\n256 100 1000\n257 100 3000\n");
  EXPECT_TRUE(notices_.empty());
  // Only the list whose text changed was written, so one event.
  EXPECT_EQ(app_.events.size(), 1u);
}

TEST_F(WatcherTest, WithoutSteamOtherListsAreStillScanned) {
  fs::remove(home_.root() / ".steam" / "registry.vdf");
  fs::remove_all(steam_);
  auto w = make_watcher();
  w.pass();
  EXPECT_FALSE(w.state().steam_user);
  testing::write_file(list_path("x"), "1 100 10\n");
  w.pass();
  EXPECT_EQ(notices_.size(), 1u);
}

TEST_F(WatcherTest, BrokenStatisticsAreTriedAgainEachPass) {
  add_game("portal", "Portal", 400);
  testing::write_file(stats_path(400), std::string("\x00"
                                                   "cache\x00\x02",
                                                   8));  // cut short
  auto w = make_watcher();
  w.pass();
  EXPECT_FALSE(fs::exists(list_path("portal")));
  EXPECT_FALSE(w.state().stats_seen.contains("portal"));

  write_stats(400, {{1, 0, 1000}});
  w.pass();
  EXPECT_EQ(testing::read_file(list_path("portal")), "# steam\n256 100 1000\n");
}

// The kernel tells of changes inside a folder, not of a link in its path being
// pointed elsewhere: such a change still shows, at the next rebuild at the latest.
TEST_F(WatcherTest, ChangeThatNoFolderEventTellsIsSeenAtTheNextRebuild) {
  add_game("portal", "Portal", 400);
  const fs::path stats = steam_ / "appcache" / "stats";
  fs::remove_all(stats);
  fs::create_directories(steam_ / "appcache" / "stats-a");
  fs::create_directory_symlink("stats-a", stats);
  write_stats(400, {{1, 0, 1000}});
  auto w = make_watcher();
  w.pass();

  fs::create_directories(steam_ / "appcache" / "stats-b");
  testing::write_file(steam_ / "appcache" / "stats-b" / stats_path(400).filename(),
                      testing::user_stats_file({{1, 0, 1000}, {1, 1, 1500}}));
  fs::create_directory_symlink("stats-b", steam_ / "appcache" / "stats.new");
  fs::rename(steam_ / "appcache" / "stats.new", stats);
  pass_to_rebuild(w);
  w.pass();
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].name, "A1");

  // From that rebuild on, the folder the link names now is the one watched.
  write_stats(400, {{1, 0, 1000}, {1, 1, 1500}, {1, 2, 1600}});
  ASSERT_NE(w.state().pass_count % 5, 0u);
  w.pass();
  ASSERT_EQ(notices_.size(), 2u);
  EXPECT_EQ(notices_[1].name, "A2");
}

// A write through a mapping changes a file without a word to a folder watch;
// every file is still looked at again within a minute of passes.
TEST_F(WatcherTest, WriteThatNoEventTellsIsSeenWithinAMinute) {
  add_game("portal", "Portal", 400);
  const std::string before = testing::user_stats_file({{1, 0, 1000}, {1, 2, 1500}});
  const std::string after = testing::user_stats_file({{1, 0, 1000}, {1, 1, 1500}});
  ASSERT_EQ(before.size(), after.size());
  testing::write_file(stats_path(400), before);
  auto w = make_watcher();
  w.pass();
  ASSERT_TRUE(notices_.empty());

  const int fd = ::open(stats_path(400).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  void* map = ::mmap(nullptr, after.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);  // the mapping keeps the file open: no close is told until it goes
  ASSERT_NE(map, MAP_FAILED);
  w.pass();
  const std::optional<files::FileStamp> old_stamp = files::file_stamp(stats_path(400));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::memcpy(map, after.data(), after.size());
  ASSERT_EQ(::msync(map, after.size(), MS_SYNC), 0);
  if (files::file_stamp(stats_path(400)) == old_stamp) {
    ::munmap(map, after.size());
    GTEST_SKIP() << "this file system does not stamp a write through a mapping";
  }

  int passes = 0;
  while (notices_.empty() && passes < 60) {
    w.pass();
    ++passes;
  }
  ::munmap(map, after.size());
  ASSERT_EQ(notices_.size(), 1u) << "not seen within " << passes << " passes";
  EXPECT_EQ(notices_[0].name, "A1");
}

// Time that moves only when the loop waits or sleeps. The wait asks the real
// descriptors without blocking: news already there ends it at once, otherwise the
// whole timeout passes.
class SteppedTime final : public Clock, public Sleeper {
 public:
  std::chrono::steady_clock::time_point monotonic() override { return now_; }
  std::uint64_t unix_seconds() override { return 1'700'000'000; }
  std::int64_t local_day() override { return 19'675; }
  void sleep_for(std::chrono::milliseconds d) override {
    sleeps.push_back(d);
    now_ += d;
    if (during_sleep) std::exchange(during_sleep, nullptr)();
  }
  HintWait wait() {
    return [this](std::span<const int> fds, std::chrono::milliseconds timeout) {
      waits.push_back(timeout);
      if (during_wait) std::exchange(during_wait, nullptr)();
      if (platform::wait_for_changes(fds, std::chrono::milliseconds(0))) return true;
      now_ += timeout;
      return false;
    };
  }

  std::vector<std::chrono::milliseconds> sleeps, waits;
  std::function<void()> during_wait, during_sleep;  // each runs once

 private:
  std::chrono::steady_clock::time_point now_{};
};

TEST_F(WatcherTest, UnlockWakesTheLoopBeforeItsSecondIsOver) {
  using std::chrono::milliseconds;
  add_game("portal", "Portal", 400);
  write_stats(400, {{1, 0, 1000}});
  auto w = make_watcher();
  SteppedTime time;
  // Until every watched folder exists and is watched, and nothing is left to hear.
  for (int i = 0; i < 3; ++i) w.step(time, time, time.wait());
  ASSERT_FALSE(w.step(time, time, time.wait()));
  EXPECT_EQ(time.waits.back(), milliseconds(1000));
  time.sleeps.clear();

  time.during_wait = [&] { write_stats(400, {{1, 0, 1000}, {1, 1, 1500}}); };
  const auto before = time.monotonic();
  EXPECT_TRUE(w.step(time, time, time.wait()));
  EXPECT_EQ(time.monotonic() - before, milliseconds(30)) << "woken by the write, then a short settle";
  EXPECT_TRUE(notices_.empty());

  // The next pass announces; the list it writes itself does not wake the loop again.
  EXPECT_FALSE(w.step(time, time, time.wait()));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].name, "A1");
  EXPECT_EQ(time.sleeps, (std::vector<milliseconds>{milliseconds(30)}));
}

TEST_F(WatcherTest, BurstOfWritesIsOnePassAndWritesWithoutPauseKeepAGap) {
  using std::chrono::milliseconds;
  add_game("portal", "Portal", 400, 8);
  write_stats(400, {});
  auto w = make_watcher();
  SteppedTime time;
  for (int i = 0; i < 3; ++i) w.step(time, time, time.wait());
  ASSERT_FALSE(w.step(time, time, time.wait()));
  time.sleeps.clear();

  // One write wakes the loop; the rest of the burst lands while it settles.
  std::vector<StatUnlock> unlocks{{1, 0, 100}};
  time.during_wait = [&] { write_stats(400, unlocks); };
  time.during_sleep = [&] {
    for (std::uint32_t bit = 1; bit < 5; ++bit) {
      unlocks.push_back({1, bit, 100 + bit});
      write_stats(400, unlocks);
    }
  };
  const std::uint32_t passes = w.state().pass_count;
  EXPECT_TRUE(w.step(time, time, time.wait()));
  EXPECT_FALSE(w.step(time, time, time.wait()));
  EXPECT_EQ(w.state().pass_count, passes + 2);
  EXPECT_EQ(notices_.size(), 5u) << "the whole burst in the one pass after the wake";
  EXPECT_EQ(app_.events.size(), 1u);

  // Woken again and again: the second wake waits out the gap after the pass before.
  time.sleeps.clear();
  time.during_wait = [&] { write_stats(400, {}); };
  EXPECT_TRUE(w.step(time, time, time.wait()));
  time.during_wait = [&] { write_stats(400, unlocks); };
  EXPECT_TRUE(w.step(time, time, time.wait()));
  EXPECT_EQ(time.sleeps, (std::vector<milliseconds>{milliseconds(30), milliseconds(250)}));
}

// The real thread: a Steam unlock becomes a notice within about a second.
TEST_F(WatcherTest, RealThreadAnnouncesAnUnlockWithinSeconds) {
  add_game("portal", "Portal", 400);
  write_stats(400, {{1, 0, 1000}});
  RecordingApp* app = new RecordingApp;  // the thread outlives the test
  fs::path folder = data();
  auto thread = spawn_named("zelk-achievements", [app, folder] { achievements_thread(*app, folder); });
  ASSERT_TRUE(thread);
  thread->detach();
  auto wait_for = [](auto done) {
    for (int i = 0; i < 100 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  };
  ASSERT_TRUE(wait_for([&] { return fs::exists(list_path("portal")); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  write_stats(400, {{1, 0, 1000}, {1, 1, 1100}});
  EXPECT_TRUE(wait_for([&] { return app->count("zelk-achievements@main") == 1; }));
  EXPECT_EQ(testing::read_file(list_path("portal")), "# steam\n256 100 1000\n257 100 1100\n");
  // The temporary home goes with the test; the thread then finds nothing to do.
}

}  // namespace
}  // namespace zelk::steam
