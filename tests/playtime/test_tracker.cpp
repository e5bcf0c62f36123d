/*
 * Drives a playtime tracker by hand through fake time, a fake process list and a recording app,
 * then checks what it keeps in memory, writes to disk, shows as notices and sends as events. A
 * fixture test lists processes, calls make() to build and start the tracker, and moves time with
 * ticks. A tick is 5 seconds by default, so 6 ticks reach the 30-second write, 12 the longest
 * absence a session survives, and 60 the 300 seconds at which a session counts. A store has to be
 * preloaded before make() for the tracker to start from it.
 */
#include "playtime/tracker.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "library/library_file.hpp"
#include "playtime/achievements.hpp"
#include "playtime/fakes.hpp"
#include "support/temp_home.hpp"

namespace zelk::playtime {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::game;

// Spans are rounded to the nearest second with halves going up, so 4400 ms gives 4 and 4500 ms
// gives 5. Negative spans give 0, and anything from 10 seconds up gives 10, so one late tick
// cannot credit a long gap as play.
TEST(CountedSeconds, RoundedAndCapped) {
  const std::vector<std::pair<std::chrono::milliseconds, std::uint64_t>> cases = {
      {-3000ms, 0}, {0ms, 0},    {400ms, 0},    {500ms, 1},    {4400ms, 4},   {4500ms, 5},
      {5490ms, 5},  {5000ms, 5}, {10000ms, 10}, {10400ms, 10}, {12000ms, 10}, {std::chrono::hours(48), 10},
  };
  for (const auto& [d, expected] : cases) EXPECT_EQ(counted_seconds(d), expected) << d.count();
}

class TrackerTest : public ::testing::Test {
 protected:
  const std::string foo_exe = "/home/bob/Games/Foo/Foo.x86_64";
  // Store entries are keyed by the executable's path in lower case with backslashes for slashes.
  // Index store.games and sessions() with the key, but give the process list the path.
  const std::string foo_key = "\\home\\bob\\games\\foo\\foo.x86_64";
  const std::string bar_exe = "/home/bob/Games/Bar/bar";
  const std::string bar_key = "\\home\\bob\\games\\bar\\bar";

  void SetUp() override {
    // Foo is saved before Bar, and that order decides which of two running games is the tracked
    // one.
    ASSERT_TRUE(library::save_library(home.data_folder(), {game("foo", "Foo", foo_exe), game("bar", "Bar", bar_exe)}));
  }

  fs::path store_file() const { return home.data_folder() / "zelk-library" / "playtime.json"; }
  // Reads the file anew instead of asking the tracker, which lets a test tell saved seconds from
  // seconds still held in memory.
  Store on_disk() const { return ZELK_MUST(load_play_store(home.data_folder())); }
  void preload(const Store& store) { ASSERT_TRUE(save_play_store(home.data_folder(), store)); }

  // A second call replaces the tracker with one that starts from the file on disk and counts its
  // 30 seconds to the next write from that moment. Notices and events recorded earlier stay, so
  // tests that loop clear the notices themselves.
  void make() {
    tracker = std::make_unique<Tracker>(app, home.data_folder(), clock, processes,
                                        [this](notices::Notice n) { notices.push_back(std::move(n)); });
    tracker->start();
  }
  // Time moves first and the tracker looks afterwards, so a process listed at the call is credited
  // with the whole step. Change the process list before ticking.
  void tick(std::chrono::milliseconds d = 5000ms) {
    clock.advance(d);
    tracker->tick();
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  std::size_t achievement_events() const {
    std::size_t n = 0;
    for (const auto& e : app.events) n += e.name == "zelk-achievements";
    return n;
  }
  // at() throws for a game without a record, so asking too early fails the test, where operator[]
  // would create an empty entry. Do not keep the reference across make(), which destroys the
  // tracker behind it.
  const Play& play(const std::string& key) { return tracker->store().games.at(key); }

  testing::TempHome home;
  testing::FakeClock clock;
  testing::FakeProcesses processes;
  testing::RecordingApp app;
  std::vector<notices::Notice> notices;
  // Declared last and therefore destroyed first, while the clock, processes, app and notices it
  // was given are still alive.
  std::unique_ptr<Tracker> tracker;
};

TEST_F(TrackerTest, FirstFiveMinutesMakeASessionWithItsUnlocks) {
  processes.add(100, foo_exe);
  make();
  tick();
  EXPECT_EQ(play(foo_key).seconds, 5u);
  // 59 ticks make 295 seconds, one tick short of a counted session: the seconds already add up,
  // but last, the days and the unlocks are untouched.
  ticks(58);
  EXPECT_EQ(play(foo_key).seconds, 295u);
  EXPECT_EQ(play(foo_key).last, 0u);
  EXPECT_TRUE(play(foo_key).days.empty());
  EXPECT_TRUE(tracker->store().days.empty());
  EXPECT_TRUE(notices.empty());
  // Periodic writes have already sent events by now, so the check after the next tick compares
  // with this count and not with zero.
  const std::size_t events_before = achievement_events();

  // The 60th tick is both the 300-second mark and a 30-second write, and it unlocks two
  // achievements, yet it may send just one event.
  tick();
  const Play& p = play(foo_key);
  EXPECT_EQ(p.seconds, 300u);
  EXPECT_EQ(p.last, clock.unix);
  EXPECT_EQ(p.days, std::vector<std::int64_t>{clock.day});
  EXPECT_EQ(tracker->store().days, std::vector<std::int64_t>{clock.day});
  EXPECT_EQ(p.unlocked, (std::map<std::uint32_t, std::uint64_t>{{1, clock.unix}}));
  EXPECT_EQ(tracker->store().unlocked, (std::map<std::uint32_t, std::uint64_t>{{1, clock.unix}}));

  // The game's own first, then the launcher's "games played: 1".
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].heading, "Succès Zelk débloqué");
  EXPECT_EQ(notices[0].game, "Foo");
  EXPECT_EQ(notices[0].name, "Première partie");
  EXPECT_EQ(notices[0].score, 5u);
  EXPECT_EQ(notices[0].mark, std::optional<std::string>("play"));
  EXPECT_FALSE(notices[0].icon_url.has_value());
  EXPECT_EQ(notices[0].seq, 0u);
  EXPECT_EQ(notices[0].place, "");
  EXPECT_EQ(notices[0].scale, 1.0);
  EXPECT_EQ(notices[1].game, "Zelk");
  EXPECT_EQ(notices[1].name, "Bienvenue à bord");
  EXPECT_EQ(notices[1].mark, std::optional<std::string>("gamepad-2"));
  ASSERT_EQ(achievement_events(), events_before + 1);  // one for the tick, whatever it unlocks
  EXPECT_EQ(app.events.back().label, "main");
  EXPECT_TRUE(app.events.back().payload.is_null());
  // An unlock is written at once.
  EXPECT_EQ(on_disk(), tracker->store());
  EXPECT_EQ(play_store(home.data_folder()), tracker->store());

  // Never unlocked twice; last moves on every tick of a counted session.
  const std::uint64_t unlocked_at = clock.unix;
  ticks(3);
  EXPECT_EQ(notices.size(), 2u);
  EXPECT_EQ(play(foo_key).unlocked.at(1), unlocked_at);
  EXPECT_EQ(play(foo_key).last, clock.unix);
}

TEST_F(TrackerTest, SessionOutlivesAShortAbsence) {
  processes.add(100, foo_exe);
  make();
  ticks(10);
  processes.list.clear();
  ticks(12);  // 60 seconds away
  // An absence of exactly 60 seconds still keeps the session; it has to exceed that to end it.
  ASSERT_EQ(tracker->sessions().count(foo_key), 1u);
  EXPECT_EQ(tracker->sessions().at(foo_key).absent, 60u);
  // The game comes back under another process id and continues the same session, since sessions
  // belong to the executable. The 60 seconds away are not credited: 50 + 5 gives 55.
  processes.add(101, foo_exe);
  tick();
  EXPECT_EQ(tracker->sessions().at(foo_key).seconds, 55u);
  EXPECT_EQ(tracker->sessions().at(foo_key).absent, 0u);

  processes.list.clear();
  ticks(12);
  EXPECT_EQ(tracker->sessions().count(foo_key), 1u);
  tick();  // 65 seconds away
  EXPECT_EQ(tracker->sessions().count(foo_key), 0u);
  EXPECT_EQ(play(foo_key).seconds, 55u);
}

TEST_F(TrackerTest, AGameTakenUpAgainAfterThirtyDays) {
  Store store;
  // The values are seconds, last, days and unlocked, in that order. Foo was last played 31 days
  // ago and Bar 29, one on each side of the thirty-day limit. Achievement 1 is already unlocked
  // everywhere, so it adds no notices.
  store.games[foo_key] = Play{1000, clock.unix - 31 * 86400, {1}, {{1, 5}}};
  store.games[bar_key] = Play{1000, clock.unix - 29 * 86400, {1}, {{1, 5}}};
  store.unlocked = {{1, 5}};
  preload(store);
  processes.add(100, bar_exe);
  make();
  ticks(60);
  EXPECT_FALSE(tracker->store().found_again);
  processes.list.clear();
  // 13 ticks are 65 seconds, enough to end Bar's session before Foo starts its own.
  ticks(13);
  processes.add(101, foo_exe);
  // Returning is not enough by itself: the flag waits until the new session reaches 300 seconds,
  // on the 60th tick.
  ticks(59);
  EXPECT_FALSE(tracker->store().found_again);
  tick();
  EXPECT_TRUE(tracker->store().found_again);
  EXPECT_TRUE(tracker->store().unlocked.contains(4));
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().name, "Retrouvailles");
  EXPECT_EQ(notices.back().game, "Zelk");
}

// A game without a counted session has last at 0. Read as a date, that would be far more than
// thirty days ago, so 0 has to mean "not played yet".
TEST_F(TrackerTest, NeverPlayedIsNotReturning) {
  processes.add(100, foo_exe);
  make();
  ticks(60);
  EXPECT_FALSE(tracker->sessions().at(foo_key).returning);
  EXPECT_FALSE(tracker->store().found_again);
}

TEST_F(TrackerTest, ASessionAcrossMidnightCountsBothDaysOnce) {
  processes.add(100, foo_exe);
  make();
  ticks(61);
  const std::int64_t first = clock.day;
  // The session passed 300 seconds before the day changed, so the new day counts without another
  // five minutes. Three ticks on that day still add it once.
  clock.day += 1;
  ticks(3);
  EXPECT_EQ(play(foo_key).days, (std::vector<std::int64_t>{first, first + 1}));
  EXPECT_EQ(tracker->store().days, (std::vector<std::int64_t>{first, first + 1}));
}

TEST_F(TrackerTest, TwoGamesAreEachCreditedAndTheFirstInLibraryIsTracked) {
  // Bar gets the lower process id and is listed first, so Foo can be chosen only through its place
  // in the library.
  processes.add(100, bar_exe);
  processes.add(101, foo_exe);
  make();
  ticks(3);
  EXPECT_EQ(play(foo_key).seconds, 15u);
  EXPECT_EQ(play(bar_key).seconds, 15u);
  EXPECT_EQ(tracked_game(), std::optional<std::string>("Foo"));

  processes.remove(101);
  // Foo's session is still open during its absence, but the tracked game follows what runs now and
  // moves to Bar at once.
  tick();
  EXPECT_EQ(tracked_game(), std::optional<std::string>("Bar"));
  processes.list.clear();
  tick();
  // Sessions still age, but nothing is being played.
  EXPECT_EQ(tracker->sessions().size(), 2u);
  EXPECT_EQ(tracked_game(), std::nullopt);
}

TEST_F(TrackerTest, EveryThresholdAlreadyPassedUnlocksInOneTick) {
  Store store;
  // One tick brings 40000 to 40005 seconds, past the goals of 300, 3600 and 36000, and the seven
  // stored days meet the fourth goal. This session has lasted 5 seconds and adds no day, so the
  // stored days alone satisfy both day-based achievements.
  store.games[foo_key] = Play{40000, 0, {1, 2, 3, 4, 5, 6, 7}, {}};
  store.days = {1, 2, 3};
  preload(store);
  processes.add(100, foo_exe);
  make();
  tick();
  std::vector<std::string> names;
  // The game's four unlocks come first in order of kind, then the launcher's three in order of id.
  // Index 3 is therefore Foo's last and index 6 the launcher's last.
  for (const auto& n : notices) names.push_back(n.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Première partie", "Mise en jambes", "Rendez-vous régulier", "Bien lancé",
                                             "Bienvenue à bord", "Trois à la suite", "Bien installé"}));
  EXPECT_EQ(notices[3].score, 20u);
  EXPECT_EQ(notices[3].game, "Foo");
  EXPECT_EQ(notices[6].game, "Zelk");
  EXPECT_EQ(achievement_events(), 1u);
}

TEST_F(TrackerTest, BothTablesUnlockAtTheirThresholds) {
  // Per-game kinds by seconds, one tick before and at each goal.
  const std::vector<std::pair<std::uint64_t, std::string>> game_goals = {
      {3600, "Mise en jambes"}, {36000, "Bien lancé"}, {180000, "Inséparable"}, {360000, "Légende"}};
  for (const auto& [goal, title] : game_goals) {
    Store store;
    // Starting 10 seconds below the goal, the first tick ends 5 short and the second lands on it:
    // 3590, 3595, 3600. A last of 1 makes Foo a returning game, which stays silent because
    // launcher achievement 4 is marked unlocked below.
    store.games[foo_key] = Play{goal - 10, 1, {}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}};
    // Locks again just the kind whose goal is under test; with everything else unlocked, a single
    // notice can come from nothing but that kind.
    for (const auto& row : game_achievement_table)
      if (game_achievement_goal(row.kind) == goal) store.games[foo_key].unlocked.erase(row.kind);
    store.unlocked = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}};
    preload(store);
    processes.list.clear();
    processes.add(100, foo_exe);
    notices.clear();
    make();
    tick();
    EXPECT_TRUE(notices.empty()) << title;
    tick();
    ASSERT_EQ(notices.size(), 1u) << title;
    EXPECT_EQ(notices[0].name, title);
    EXPECT_EQ(notices[0].game, "Foo");
  }

  // Kind 3 on the seventh day.
  {
    Store store;
    // Six days are stored and the session adds today as the seventh once it reaches 300 seconds.
    // The total ends at 1300, well below the next goal in seconds. Foo is still in the process
    // list from the last round of the loop above.
    store.games[foo_key] = Play{1000, 1, {1, 2, 3, 4, 5, 6}, {{1, 1}, {2, 1}}};
    store.unlocked = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}};
    preload(store);
    notices.clear();
    make();
    ticks(59);
    EXPECT_TRUE(notices.empty());
    tick();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].name, "Rendez-vous régulier");
  }

  // The launcher's: games played 5 and 10, streaks 3 and 7, hours 10 and 100.
  struct LauncherCase {
    std::uint32_t id;
    std::string title;
    Store store;
  };
  // 300 seconds is just enough for a game to count as played. With 4 such games, Foo's 60th tick
  // makes the fifth; with 9, the tenth.
  auto played = [](int n) {
    Store s;
    for (int i = 0; i < n; ++i) s.games["k" + std::to_string(i)] = Play{300, 1, {}, {}};
    return s;
  };
  std::vector<LauncherCase> cases;
  cases.push_back({5, "Touche-à-tout", played(4)});
  cases.push_back({8, "Explorateur", played(9)});
  Store streak3;
  // Today is left out on purpose: the session adds it at 300 seconds and completes the streak, so
  // all launcher cases unlock on the same tick.
  streak3.days = {clock.day - 2, clock.day - 1};
  cases.push_back({2, "Trois à la suite", streak3});
  Store streak7;
  streak7.days = {clock.day - 6, clock.day - 5, clock.day - 4, clock.day - 3, clock.day - 2, clock.day - 1};
  cases.push_back({6, "Semaine complète", streak7});
  Store hours10;
  // The total runs over every stored game, even one that is not in the library: 35700 here plus
  // Foo's 300 gives 36000.
  hours10.games["other"] = Play{36000 - 300, 1, {}, {}};
  cases.push_back({3, "Bien installé", hours10});
  Store hours100;
  hours100.games["other"] = Play{360000 - 300, 1, {}, {}};
  cases.push_back({7, "Pilier", hours100});
  for (auto& c : cases) {
    c.store.unlocked = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}};
    c.store.unlocked.erase(c.id);
    // Creates Foo's record with no time but all its own unlocks, so that reaching 300 seconds
    // brings no notice from the game itself.
    c.store.games[foo_key].unlocked = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};
    preload(c.store);
    processes.list.clear();
    processes.add(100, foo_exe);
    notices.clear();
    make();
    ticks(59);
    EXPECT_TRUE(notices.empty()) << c.title;
    tick();
    ASSERT_EQ(notices.size(), 1u) << c.title;
    EXPECT_EQ(notices[0].name, c.title);
    EXPECT_EQ(notices[0].game, "Zelk");
    EXPECT_EQ(tracker->store().unlocked.at(c.id), clock.unix);
  }
}

TEST_F(TrackerTest, LauncherAchievementsWaitForAGameToRun) {
  Store store;
  // This game's 500 seconds already satisfy the first launcher achievement, but it is not running.
  // One tick of Foo is enough to release it, while Foo's own 5 seconds unlock nothing.
  store.games["gone"] = Play{500, 1, {}, {}};
  preload(store);
  make();
  ticks(3);
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(tracker->store().unlocked.empty());
  processes.add(100, foo_exe);
  tick();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].name, "Bienvenue à bord");
}

TEST_F(TrackerTest, FileIsWrittenEveryThirtySecondsAndOnceWhenTheGameStops) {
  make();
  ticks(3);
  EXPECT_FALSE(fs::exists(store_file()));  // nothing running, nothing to write
  processes.add(100, foo_exe);
  // Without this restart the 15 idle seconds would count towards the interval, and the first write
  // would come after 3 ticks instead of 6.
  make();  // last write is now
  ticks(5);
  EXPECT_FALSE(fs::exists(store_file()));
  tick();
  EXPECT_EQ(on_disk().games.at(foo_key).seconds, 30u);
  ticks(5);
  EXPECT_EQ(on_disk().games.at(foo_key).seconds, 30u);
  processes.list.clear();
  // Memory holds 55 seconds and the file 30. The tick that first misses the game writes the
  // difference without waiting for the interval.
  tick();
  EXPECT_EQ(on_disk().games.at(foo_key).seconds, 55u);
  EXPECT_FALSE(tracker->dirty());
  fs::remove(store_file());
  // 100 seconds cover the end of the session too, which changes nothing stored and so must not
  // bring the file back.
  ticks(20);
  EXPECT_FALSE(fs::exists(store_file()));
}

// The page learns of credited time when it is written: every 30 s while a game
// runs and once when it stops; a quiet machine tells it nothing.
TEST_F(TrackerTest, ThePageIsToldOfCreditedTimeAsItIsWritten) {
  make();
  ticks(3);
  EXPECT_EQ(achievement_events(), 0u);
  processes.add(100, foo_exe);
  std::vector<std::size_t> told_at;  // ticks since the game showed up
  for (int i = 1; i <= 14; ++i) {
    const std::size_t before = achievement_events();
    // The list is emptied before the 14th tick, so 13 ticks are credited, which is the 65 seconds
    // checked below.
    if (i == 14) processes.list.clear();
    tick();
    if (achievement_events() != before) told_at.push_back(static_cast<std::size_t>(i));
    EXPECT_LE(achievement_events(), before + 1);
  }
  // Written and told at 30 s (tick 3 counts from the last write at start), 60 s,
  // and in the first tick without the game.
  EXPECT_EQ(told_at, (std::vector<std::size_t>{3, 9, 14}));
  EXPECT_EQ(app.events.back().label, "main");
  EXPECT_TRUE(app.events.back().payload.is_null());
  EXPECT_EQ(play_store(home.data_folder()).games.at(foo_key).seconds, 65u);
  const std::size_t after_stop = achievement_events();
  ticks(20);
  EXPECT_EQ(achievement_events(), after_stop);
}

TEST_F(TrackerTest, GameStoppingRightAfterAWriteIsNotWrittenAgain) {
  processes.add(100, foo_exe);
  make();
  ticks(6);
  EXPECT_EQ(on_disk().games.at(foo_key).seconds, 30u);
  fs::remove(store_file());
  processes.list.clear();
  // The write at 30 seconds left nothing unsaved, so stopping finds a clean store and does not
  // recreate the file.
  ticks(2);
  EXPECT_FALSE(fs::exists(store_file()));
}

TEST_F(TrackerTest, FailedSaveKeepsTheStoreDirtyUntilASaveSucceeds) {
  processes.add(100, foo_exe);
  make();
  // A folder in the file's place: the new file cannot replace it.
  const fs::path blocker = store_file() / "x";
  // The folder must appear after make(): standing there at start, it would keep the store from
  // loading and no save would be tried.
  fs::create_directories(blocker);
  ticks(6);  // the write at 30 seconds fails
  EXPECT_TRUE(tracker->dirty());
  EXPECT_FALSE(fs::is_regular_file(store_file()));
  processes.list.clear();
  tick();  // tried again, fails again
  EXPECT_TRUE(tracker->dirty());
  fs::remove_all(blocker.parent_path());
  // While the game is away a dirty store is tried again on the next tick, so one tick is enough
  // once the way is clear.
  tick();
  EXPECT_FALSE(tracker->dirty());
  EXPECT_EQ(on_disk().games.at(foo_key).seconds, 30u);
}

TEST_F(TrackerTest, AFailedSaveIsRetriedAfterTheLastSessionHasEnded) {
  processes.add(100, foo_exe);
  make();
  // A folder in the file's place: the new file cannot replace it.
  const fs::path blocker = store_file() / "x";
  fs::create_directories(blocker);
  ticks(6);
  processes.list.clear();
  // 70 seconds go past the 60-second limit, so no session is left to prompt a save; the dirty flag
  // alone has to keep the retries going.
  ticks(14);  // every try fails while the session ages, and then it is gone
  ASSERT_TRUE(tracker->sessions().empty());
  EXPECT_TRUE(tracker->dirty());
  fs::remove_all(blocker.parent_path());
  ticks(6);
  EXPECT_FALSE(tracker->dirty());
  EXPECT_EQ(on_disk().games.at(foo_key).seconds, 30u);
  fs::remove(store_file());
  ticks(12);  // clean again: nothing more to write
  EXPECT_FALSE(fs::exists(store_file()));
}

TEST_F(TrackerTest, UnreadableStoreIsRetriedAndNeverOverwritten) {
  // A folder stands where the file should be: it cannot be read, but it is there.
  fs::create_directories(store_file());
  processes.add(100, foo_exe);
  make();
  EXPECT_FALSE(tracker->loaded());
  // 400 seconds would be a counted session, yet nothing is unlocked or written while the stored
  // history is unknown. Saving now would replace that history with a fresh count. The tracked game
  // does not depend on the store and is still reported.
  ticks(80);
  EXPECT_FALSE(tracker->loaded());
  EXPECT_TRUE(fs::is_directory(store_file()));
  EXPECT_FALSE(fs::exists(store_file().parent_path() / "playtime.new"));
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(tracked_game(), std::optional<std::string>("Foo"));

  fs::remove(store_file());
  Store history;
  history.games[foo_key] = Play{1000, 1, {1}, {{1, 1}}};
  preload(history);
  // The store is loaded and credited in the same tick. The result is 1000 + 5, so the 400 seconds
  // before loading are not added afterwards.
  tick();
  EXPECT_TRUE(tracker->loaded());
  EXPECT_EQ(play(foo_key).seconds, 1005u);
  EXPECT_EQ(play_store(home.data_folder()).games.at(foo_key).seconds, 1005u);
}

TEST_F(TrackerTest, DamagedStoreIsSetAsideAndTrackingStartsAfresh) {
  // Unlike a file that cannot be read at all, one that reads but does not parse is moved aside
  // with its bytes intact, and the tracker counts as loaded.
  testing::write_file(store_file(), "{\"games\":");
  processes.add(100, foo_exe);
  make();
  EXPECT_TRUE(tracker->loaded());
  ticks(6);
  EXPECT_EQ(on_disk().games.at(foo_key).seconds, 30u);
  EXPECT_EQ(testing::read_file(store_file().parent_path() / "playtime.damaged.json"), "{\"games\":");
}

TEST_F(TrackerTest, SecondsSaturate) {
  Store store;
  // The first tick would add 5 to a value 2 below the maximum. It has to stop at the maximum,
  // since wrapping would leave the game with 2 seconds. The second tick checks that it stays
  // there, and the launcher's total is held to the same limit.
  store.games[foo_key] = Play{UINT64_MAX - 2, 1, {}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}};
  store.unlocked = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}};
  preload(store);
  processes.add(100, foo_exe);
  make();
  ticks(2);
  EXPECT_EQ(play(foo_key).seconds, UINT64_MAX);
  EXPECT_EQ(launcher_achievement_progress(tracker->store(), 3).value, UINT64_MAX);
}

TEST_F(TrackerTest, AStalledOrBackwardClockCountsLittle) {
  processes.add(100, foo_exe);
  make();
  tick(std::chrono::hours(8));  // the machine slept
  EXPECT_EQ(play(foo_key).seconds, 10u);
  // Going backwards credits nothing, but the tracker must take the earlier reading as its new
  // starting point. If it kept the old one, the following 4400 ms would still lie before it and
  // give 0 instead of 4.
  clock.mono -= 60s;
  tracker->tick();
  EXPECT_EQ(play(foo_key).seconds, 10u);
  tick(4400ms);
  EXPECT_EQ(play(foo_key).seconds, 14u);
}

TEST_F(TrackerTest, UnreadableLibraryLooksLikeNoGameRunning) {
  processes.add(100, foo_exe);
  make();
  ticks(2);
  // The library is read again while the tracker runs, so damage takes effect at the next tick. The
  // open session only ages by 5 seconds, as if the game had closed for a moment.
  testing::write_file(home.data_folder() / "zelk-library" / "library.json", "not json");
  tick();
  EXPECT_EQ(tracked_game(), std::nullopt);
  EXPECT_EQ(tracker->sessions().at(foo_key).absent, 5u);
}

}  // namespace
}  // namespace zelk::playtime
