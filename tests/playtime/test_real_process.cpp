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

// A shell script, executable, in a game's folder.
fs::path write_script(const fs::path& path, const std::string& body) {
  testing::write_file(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// Started as a terminal starts a job: in its folder, in a group of its own, with
// `extra` added to our environment. Ended with its group when dropped.
class Job {
 public:
  Job(std::vector<std::string> argv, const fs::path& folder, const std::vector<std::string>& extra = {}) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> env_text(extra);
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    if (posix_spawn(&pid_, argv[0].c_str(), &actions, &attr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Job() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The pid a script wrote into a file once it has, as a process to end.
pid_t pid_written(const fs::path& file) {
  std::string text;
  eventually([&] {
    text = fs::exists(file) ? testing::read_file(file) : std::string();
    return !text.empty() && text.back() == '\n';
  });
  return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
}

std::string short_name(pid_t pid) {
  std::error_code ec;
  if (!fs::exists("/proc/" + std::to_string(pid) + "/comm", ec)) return {};
  std::string comm = testing::read_file("/proc/" + std::to_string(pid) + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// The tracker of one library, ticked by hand.
struct Ticks {
  explicit Ticks(const testing::TempHome& home)
      : tracker(app, home.data_folder(), clock, platform::system_processes(), [](notices::Notice) {}) {
    tracker.start();
  }
  std::optional<std::string> tick() {
    clock.advance(5s);
    tracker.tick();
    return tracked_game();
  }
  testing::FakeClock clock;
  testing::RecordingApp app;
  Tracker tracker;
};

// Ends a group started from the library, whatever the test has come to.
struct GroupEnd {
  pid_t group;
  ~GroupEnd() {
    if (group > 0) ::kill(-group, SIGKILL);
  }
};

// The group of the game just started from the library; the record is let go.
pid_t started_group() {
  std::lock_guard lock(library::current_session().mutex);
  const pid_t leader = library::current_session().record->process.pid();
  library::current_session().record.reset();
  return leader;
}

bool group_recorded(pid_t group) {
  const auto groups = library::started_groups();
  return std::any_of(groups.begin(), groups.end(),
                     [&](const auto& g) { return g.group == static_cast<std::uint32_t>(group); });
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
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/ping.exe",
                        "/usr/lib/wine/x86_64-windows/ping.exe", "/usr/lib64/wine/x86_64-windows/ping.exe"})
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

namespace zelk::playtime {
namespace {

// A library holding the game "Tiny Eyes", a shell script of this body in its
// folder; gives the script's path.
fs::path library_with_tiny_eyes(const testing::TempHome& home, const std::string& body) {
  const fs::path folder = home.root() / "Games" / "Tiny Eyes";
  fs::create_directories(folder);
  const fs::path script = write_script(folder / "tinyeyes.sh", body);
  EXPECT_TRUE(library::save_library(home.data_folder(), {testing::game("tiny-eyes", "Tiny Eyes", script.string())}));
  return script;
}

// A script that starts a program from outside the game's folder and leaves it
// running: started from the library, the game is what runs in its group.
TEST(RealProcess, AScriptStartedFromTheLibraryCountsWhatItStarted) {
  testing::TempHome home;
  const fs::path script = library_with_tiny_eyes(home, "/bin/sleep 600 &\necho $! > sleep.pid\n");
  const fs::path folder = script.parent_path();
  Ticks ticks(home);
  ASSERT_TRUE(library::start_game("tiny-eyes"));
  const pid_t leader = started_group();
  GroupEnd end{leader};
  const pid_t sleep = pid_written(folder / "sleep.pid");
  ASSERT_GT(sleep, 0);
  // The script is gone: only /usr/bin/sleep is left, in the script's group.
  ASSERT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(leader)); }));
  EXPECT_EQ(ticks.tick(), std::optional<std::string>("Tiny Eyes"));
  EXPECT_EQ(ticks.tick(), std::optional<std::string>("Tiny Eyes"));
  EXPECT_EQ(ticks.tracker.store().games.at(normalise_path(script.string())).seconds, 10u);

  ::kill(sleep, SIGKILL);
  ASSERT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(sleep)); }));
  EXPECT_EQ(ticks.tick(), std::nullopt);
  EXPECT_TRUE(group_recorded(leader));
  ticks.tick();
  EXPECT_FALSE(group_recorded(leader)) << "an emptied group is forgotten";
}

// The same game started from a terminal, in a group that is not ours: the shell
// running it names the script, relative to the folder it was started in.
TEST(RealProcess, AScriptStartedFromATerminalIsSeenByItsArgument) {
  testing::TempHome home;
  const fs::path script = library_with_tiny_eyes(home, "/bin/sleep 600\n");
  Ticks ticks(home);
  Job job({"./tinyeyes.sh"}, script.parent_path());
  ASSERT_GT(job.pid(), 0);
  EXPECT_EQ(ticks.tick(), std::optional<std::string>("Tiny Eyes"));
}

// A launcher script that sets things up and then replaces itself by the game's
// program (exec): the game goes on, whether started from a terminal (seen before
// the exec) or from the library (its group).
TEST(RealProcess, AScriptThatReplacesItselfGoesOnAsItsProgram) {
  testing::TempHome home;
  const fs::path folder = home.root() / "Games" / "Exec Quest";
  fs::create_directories(folder);
  const fs::path script =
      write_script(folder / "run.sh", "while [ ! -e go ]; do /bin/sleep 0.02; done\nexec /bin/sleep 600\n");
  ASSERT_TRUE(library::save_library(home.data_folder(), {testing::game("exec-quest", "Exec Quest", script.string())}));
  Ticks ticks(home);
  {
    Job job({script.string()}, folder);
    ASSERT_GT(job.pid(), 0);
    EXPECT_EQ(ticks.tick(), std::optional<std::string>("Exec Quest"));
    testing::write_file(folder / "go", "");
    ASSERT_TRUE(eventually([&] { return short_name(job.pid()) == "sleep"; }));
    EXPECT_EQ(ticks.tick(), std::optional<std::string>("Exec Quest"));
  }
  EXPECT_EQ(ticks.tick(), std::nullopt);

  // From the library it may exec before the tracker ever sees the script.
  ASSERT_TRUE(library::start_game("exec-quest"));
  const pid_t leader = started_group();
  GroupEnd end{leader};
  ASSERT_TRUE(eventually([&] { return short_name(leader) == "sleep"; }));
  EXPECT_EQ(ticks.tick(), std::optional<std::string>("Exec Quest"));
}

// An AppImage-like layout: the image an executable file (a script here) that
// starts the game's program with APPIMAGE naming the image, and then ends.
TEST(RealProcess, WhatAnAppImageStartedIsThatGame) {
  testing::TempHome home;
  const fs::path folder = home.root() / "Apps";
  fs::create_directories(folder);
  const fs::path image = write_script(folder / "Foo.AppImage",
                                      "if [ -n \"$1\" ]; then\n"
                                      "  APPIMAGE=\"$(readlink -f \"$0\")\" /bin/sleep 600 &\n"
                                      "  echo $! > \"$1\"\n"
                                      "else\n"
                                      "  /bin/sleep 600\n"
                                      "fi\n");
  ASSERT_TRUE(library::save_library(home.data_folder(), {testing::game("foo", "Foo", image.string())}));
  Ticks ticks(home);
  {
    // The image itself, running.
    Job job({image.string()}, home.root());
    ASSERT_GT(job.pid(), 0);
    ASSERT_TRUE(eventually([&] { return short_name(job.pid()) == "Foo.AppImage"; }));
    EXPECT_EQ(ticks.tick(), std::optional<std::string>("Foo"));
  }
  EXPECT_EQ(ticks.tick(), std::nullopt);
  {
    // Only what it started, outside its folder and its group, is left.
    Job job({image.string(), (home.root() / "child.pid").string()}, home.root());
    ASSERT_GT(job.pid(), 0);
    const pid_t child = pid_written(home.root() / "child.pid");
    ASSERT_GT(child, 0);
    ASSERT_TRUE(eventually([&] { return short_name(job.pid()).empty() || is_zombie(job.pid()); }));
    EXPECT_EQ(ticks.tick(), std::optional<std::string>("Foo"));
  }
  // Another image's child is not this game.
  Job other({"/bin/sleep", "600"}, home.root(), {"APPIMAGE=" + (folder / "Other.AppImage").string()});
  ASSERT_GT(other.pid(), 0);
  ASSERT_TRUE(eventually([&] { return short_name(other.pid()) == "sleep"; }));
  EXPECT_EQ(ticks.tick(), std::nullopt);
}

}  // namespace
}  // namespace zelk::playtime
