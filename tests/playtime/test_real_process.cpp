// The tracker against the machine's own processes: a copy of a real program, run
// from a library game's path, is seen and credited; so is a Windows program run
// by Wine, and an ended game is not, even while nobody has collected it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "library/commands.hpp"
#include "library/library_file.hpp"
#include "library/session.hpp"
#include "platform/processes.hpp"
#include "platform/spawn.hpp"
#include "playtime/detection.hpp"
#include "playtime/fakes.hpp"
#include "playtime/tracker.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace zelk::playtime {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child of the test itself, which nobody collects until the test says so.
class Child {
 public:
  explicit Child(const fs::path& program) : Child(program, {program.string(), "600"}) {}
  // `argv` starts with the first argument the program gets, which Wine's loader
  // sets to the Windows program it runs; `folder` is its working folder.
  Child(const fs::path& program, std::vector<std::string> argv, const fs::path& folder = {}) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { stop(); }
  // Ends it and leaves it uncollected, a zombie.
  void end_uncollected() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

bool eventually(const std::function<bool()>& done, int tries = 500) {
  for (int i = 0; i < tries; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Whether the process has ended but is still listed, waiting for its parent.
bool is_zombie(pid_t pid) {
  const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

fs::path copy_program(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to);
  fs::permissions(to, fs::perms::owner_all);
  return to;
}

// A library holding one game whose program is a copy of /bin/sleep, in a folder
// of the game's own name; gives the program's path.
fs::path library_with_copied_sleep(const testing::TempHome& home, const std::string& id, const std::string& name) {
  const fs::path exe = home.root() / "Games" / name / id;
  fs::create_directories(exe.parent_path());
  fs::copy_file("/bin/sleep", exe);
  fs::permissions(exe, fs::perms::owner_all);
  EXPECT_TRUE(library::save_library(home.data_folder(), {testing::game(id, name, exe.string())}));
  return exe;
}

TEST(RealProcess, ACopiedProgramUnderALibraryGameIsTracked) {
  testing::TempHome home;
  const fs::path exe = library_with_copied_sleep(home, "foo-quest", "Foo Quest");

  Child child(exe);
  ASSERT_GT(child.pid(), 0);

  testing::FakeClock clock;
  testing::RecordingApp app;
  std::vector<notices::Notice> notices;
  Tracker tracker(app, home.data_folder(), clock, platform::system_processes(),
                  [&](notices::Notice n) { notices.push_back(std::move(n)); });
  tracker.start();

  const fs::path file = home.data_folder() / "zelk-library" / "playtime.json";
  const std::string key = normalise_path(exe.string());
  // Ten seconds a tick: the first write comes at thirty.
  for (int i = 0; i < 3; ++i) {
    clock.advance(10s);
    tracker.tick();
  }
  EXPECT_EQ(tracked_game(), std::optional<std::string>("Foo Quest"));
  ASSERT_TRUE(fs::exists(file));
  Store written = ZELK_MUST(load_play_store(home.data_folder()));
  ASSERT_TRUE(written.games.contains(key));
  EXPECT_EQ(written.games.at(key).seconds, 30u);

  // Five minutes in one session make it count: last, the day, the first unlocks.
  for (int i = 0; i < 27; ++i) {
    clock.advance(10s);
    tracker.tick();
  }
  written = ZELK_MUST(load_play_store(home.data_folder()));
  const Play& play = written.games.at(key);
  EXPECT_EQ(play.seconds, 300u);
  EXPECT_EQ(play.last, clock.unix);
  EXPECT_EQ(play.days, std::vector<std::int64_t>{clock.day});
  EXPECT_EQ(written.days, std::vector<std::int64_t>{clock.day});
  EXPECT_TRUE(play.unlocked.contains(1));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].game, "Foo Quest");

  // Once it ends, the game is no longer seen and the session starts to age.
  child.stop();
  clock.advance(5s);
  tracker.tick();
  EXPECT_EQ(tracked_game(), std::nullopt);
  EXPECT_EQ(tracker.sessions().at(key).absent, 5u);
}

TEST(RealProcess, AGameStartedFromTheLibraryStopsCountingWhenItEnds) {
  testing::TempHome home;
  library_with_copied_sleep(home, "bar-quest", "Bar Quest");

  testing::FakeClock clock;
  testing::RecordingApp app;
  Tracker tracker(app, home.data_folder(), clock, platform::system_processes(), [](notices::Notice) {});
  tracker.start();
  // Started as the Play button starts it: a child of ours, with no argument
  // (sleep then fails at once).
  ASSERT_TRUE(library::start_game("bar-quest"));
  int pid;
  {
    std::lock_guard lock(library::current_session().mutex);
    pid = library::current_session().record->process.pid();
  }
  // Nobody asks the record about it: the ended game must not linger as a
  // process that the tracker takes for a running game.
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::this_thread::sleep_for(10ms);
    gone = !fs::exists("/proc/" + std::to_string(pid));
  }
  EXPECT_TRUE(gone);
  clock.advance(5s);
  tracker.tick();
  EXPECT_EQ(tracked_game(), std::nullopt);
  {
    std::lock_guard lock(library::current_session().mutex);
    library::current_session().record.reset();
  }
}

TEST(RealProcess, TheSnapshotSeesThisProcessWithItsPath) {
  auto& list = platform::system_processes();
  auto snapshot = list.snapshot();
  ASSERT_TRUE(snapshot.has_value());
  const auto self = static_cast<std::uint32_t>(::getpid());
  auto it = std::find_if(snapshot->begin(), snapshot->end(), [&](const auto& id) { return id.pid == self; });
  ASSERT_NE(it, snapshot->end());
  EXPECT_GT(it->start, 0u);
  auto image = list.describe(*it);
  ASSERT_TRUE(image.path.has_value());
  EXPECT_EQ(*image.path, fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(image.file_name, fs::read_symlink("/proc/self/exe").filename().string());
}

TEST(RealProcess, AWineLoaderRunningALinuxPathIsTheGameItRuns) {
  testing::TempHome home;
  // Laid out as Wine and Proton are: the loader under its own name, the game a
  // Windows program in its folder.
  const fs::path wine = copy_program("/bin/sleep", home.root() / "wine-8" / "bin" / "wine64");
  const fs::path preloader = copy_program("/bin/sleep", home.root() / "proton" / "files" / "bin" / "wine64-preloader");
  const fs::path foo = home.root() / "Games" / "Foo" / "Foo.exe";
  const fs::path bar = home.root() / "Games" / "Bar" / "Bar.exe";
  testing::write_file(foo, "MZ\x90");
  testing::write_file(bar, "MZ\x90");
  const std::vector<library::Game> games = {testing::game("foo", "Foo", foo.string()),
                                            testing::game("bar", "Bar", bar.string())};
  ASSERT_TRUE(library::save_library(home.data_folder(), games));

  // wine /home/u/Games/Foo/Foo.exe, and cd Games/Bar && wine Bar.exe
  Child a(preloader, {foo.string(), "600"}, home.root());
  Child b(wine, {"Bar.exe", "600"}, bar.parent_path());
  ASSERT_GT(a.pid(), 0);
  ASSERT_GT(b.pid(), 0);

  ProcessCache cache;
  const auto running = detect_running_games(games, cache, platform::system_processes());
  EXPECT_TRUE(contains(running, normalise_path(foo.string())));
  EXPECT_TRUE(contains(running, normalise_path(bar.string())));

  testing::FakeClock clock;
  testing::RecordingApp app;
  Tracker tracker(app, home.data_folder(), clock, platform::system_processes(), [](notices::Notice) {});
  tracker.start();
  clock.advance(5s);
  tracker.tick();
  EXPECT_EQ(tracked_game(), std::optional<std::string>("Foo"));
}

TEST(RealProcess, AGameThatEndedIsNotRunningWhileNobodyCollectsIt) {
  testing::TempHome home;
  const fs::path zed = copy_program("/bin/sleep", home.root() / "Games" / "Zed" / "zed-quest");
  const fs::path brief = copy_program("/bin/true", home.root() / "Games" / "Brief" / "brief-quest");
  const std::vector<library::Game> games = {testing::game("zed", "Zed", zed.string()),
                                            testing::game("brief", "Brief", brief.string())};
  ASSERT_TRUE(library::save_library(home.data_folder(), games));
  const std::string zed_key = normalise_path(zed.string());
  const std::string brief_key = normalise_path(brief.string());

  testing::FakeClock clock;
  testing::RecordingApp app;
  Tracker tracker(app, home.data_folder(), clock, platform::system_processes(), [](notices::Notice) {});
  tracker.start();

  // Seen while it runs, so its path is known; then it ends, uncollected.
  Child running(zed);
  ASSERT_GT(running.pid(), 0);
  clock.advance(5s);
  tracker.tick();
  ASSERT_EQ(tracked_game(), std::optional<std::string>("Zed"));
  running.end_uncollected();
  ASSERT_TRUE(eventually([&] { return is_zombie(running.pid()); }));
  clock.advance(5s);
  tracker.tick();
  EXPECT_EQ(tracked_game(), std::nullopt);
  EXPECT_EQ(tracker.sessions().at(zed_key).absent, 5u);
  EXPECT_EQ(tracker.store().games.at(zed_key).seconds, 5u);

  // Ended before it was first seen: only its short name is left to read.
  Child ended(brief, {brief.string()});
  ASSERT_GT(ended.pid(), 0);
  ASSERT_TRUE(eventually([&] { return is_zombie(ended.pid()); }));
  clock.advance(5s);
  tracker.tick();
  EXPECT_EQ(tracked_game(), std::nullopt);
  EXPECT_FALSE(tracker.sessions().contains(brief_key));
  // And later ticks go on without it.
  clock.advance(5s);
  tracker.tick();
  EXPECT_EQ(tracked_game(), std::nullopt);
}

// Debian's own Wine, when the machine has it: a Windows program that stays a
// while (Wine's own ping, copied as a game), started as the library starts
// games, from its Linux path and from its folder.
std::optional<fs::path> wine_ping() {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/ping.exe", "/usr/lib/wine/x86_64-windows/ping.exe",
                        "/usr/lib64/wine/x86_64-windows/ping.exe"})
    if (fs::exists(p)) return fs::path(p);
  return std::nullopt;
}

TEST(RealProcess, DebiansWineRunningALibraryGameIsSeen) {
  const fs::path wine = platform::find_in_path("wine");
  const auto ping = wine_ping();
  if (wine.empty() || !ping) GTEST_SKIP() << "Wine is not installed here (apt-get install wine wine64)";
  testing::TempHome home;
  home.set_env("WINEPREFIX", (home.root() / "prefix").string());
  home.set_env("WINEDEBUG", "-all");
  home.set_env("DISPLAY", std::nullopt);
  const fs::path foo = home.root() / "Games" / "Foo" / "Foo.exe";
  const fs::path bar = home.root() / "Games" / "Bar" / "Bar.exe";
  copy_program(*ping, foo);
  copy_program(*ping, bar);
  const std::vector<library::Game> games = {testing::game("foo", "Foo", foo.string()),
                                            testing::game("bar", "Bar", bar.string())};
  ASSERT_TRUE(library::save_library(home.data_folder(), games));

  ProcessCache cache;
  std::vector<std::string> running;
  auto seen = [&](std::size_t count) {
    return eventually(
        [&] {
          running = detect_running_games(games, cache, platform::system_processes());
          return running.size() == count;
        },
        6000);
  };
  // The first run makes the prefix, which takes a while; the second waits for it.
  auto a = platform::spawn_program({wine.string(), foo.string(), "-n", "120", "127.0.0.1"}, foo.parent_path());
  ASSERT_TRUE(a) << a.error();
  EXPECT_TRUE(seen(1));
  EXPECT_TRUE(contains(running, normalise_path(foo.string())));
  auto b = platform::spawn_program({wine.string(), "Bar.exe", "-n", "120", "127.0.0.1"}, bar.parent_path());
  ASSERT_TRUE(b) << b.error();
  EXPECT_TRUE(seen(2));
  EXPECT_TRUE(contains(running, normalise_path(foo.string())));
  EXPECT_TRUE(contains(running, normalise_path(bar.string())));

  // Games have groups of their own: each goes with all it started.
  ::kill(-a->pid(), SIGKILL);
  ::kill(-b->pid(), SIGKILL);
  // The prefix's server and its services, ours alone, go too.
  const fs::path server = platform::find_in_path("wineserver");
  if (!server.empty()) {
    auto kill = platform::spawn_program({server.string(), "-k"}, home.root());
    if (kill) eventually([&] { return kill->poll() != platform::ChildState::running; }, 3000);
    eventually([&] { return platform::reaper_pending() == 0; }, 3000);
  }
}

}  // namespace
}  // namespace zelk::playtime
