// The /proc reader on a tree laid out as /proc is: Wine processes started from
// Linux paths, and processes that have ended but are still listed.
#include "platform/processes.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_home.hpp"

namespace zelk::platform {
namespace {

namespace fs = std::filesystem;

class ProcFiles : public ::testing::Test {
 protected:
  fs::path proc() const { return home.root() / "proc"; }

  void add(std::uint32_t pid, std::optional<std::string> exe, const std::string& argv0,
           std::optional<fs::path> cwd = std::nullopt, char state = 'S', std::uint64_t start = 1) {
    const fs::path dir = proc() / std::to_string(pid);
    fs::create_directories(dir);
    testing::write_file(dir / "stat", std::to_string(pid) + " (x) " + state +
                                          " 1 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 " + std::to_string(start) +
                                          " 1000 10 18446744073709551615 0 0 0\n");
    testing::write_file(dir / "comm", "x\n");
    // Wine leaves its own arguments blanked after the program's.
    testing::write_file(dir / "cmdline", argv0 + std::string("\0-opt\0\0\0\0", 9));
    testing::write_file(dir / "environ", "");
    if (exe) fs::create_symlink(*exe, dir / "exe");
    if (cwd) fs::create_symlink(*cwd, dir / "cwd");
  }

  // What the kernel's own /proc has besides the processes: our own pid as "self",
  // and the last pid handed out at the end of "loadavg".
  void say_last_pid(std::uint32_t pid) {
    if (!fs::is_symlink(proc() / "self")) fs::create_symlink(std::to_string(::getpid()), proc() / "self");
    testing::write_file(proc() / "loadavg", "0.00 0.00 0.00 1/100 " + std::to_string(pid) + "\n");
  }

  std::vector<std::uint32_t> pids_of(ProcessList& list) {
    std::vector<std::uint32_t> pids;
    if (auto snapshot = list.snapshot())
      for (const auto& id : *snapshot) pids.push_back(id.pid);
    std::sort(pids.begin(), pids.end());
    return pids;
  }

  testing::TempHome home;
};

TEST_F(ProcFiles, AWineProgramGivenAsALinuxPathIsKnownByThatPath) {
  fs::create_directories(home.root() / "Games" / "Foo");
  const fs::path games = fs::canonical(home.root() / "Games");
  const fs::path foo = games / "Foo";
  testing::write_file(foo / "Game.exe", "MZ");
  // A folder reached through a link: named by its real path, as native programs are.
  fs::create_symlink(foo, home.root() / "foo-link");
  const std::string game = (foo / "Game.exe").string();
  const std::string wine = "/usr/lib/wine/wine64";
  const std::string proton = "/home/u/.steam/steam/steamapps/common/Proton 8.0/files/bin/wine64-preloader";

  struct Case {
    std::uint32_t pid;
    std::optional<std::string> exe;
    std::string argv0;
    std::optional<fs::path> cwd;
    std::string file_name;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      // wine /home/u/Games/Foo/Game.exe
      {10, wine, game, std::nullopt, "Game.exe", game},
      // cd Games/Foo && wine Game.exe, under Wine, Wine's preloader and Proton
      {11, wine, "Game.exe", foo, "Game.exe", game},
      {12, "/usr/lib/wine/wine-preloader", "./Game.exe", foo, "Game.exe", game},
      {13, proton, "Game.EXE", foo, "Game.EXE", (foo / "Game.EXE").string()},
      // cd Games && wine Foo/../Foo/Game.exe
      {14, wine, "Foo/../Foo/Game.exe", games, "Game.exe", game},
      {15, wine, (home.root() / "foo-link" / "Game.exe").string(), std::nullopt, "Game.exe", game},
      // The working folder cannot be read: the name alone.
      {16, wine, "Game.exe", std::nullopt, "Game.exe", std::nullopt},
      // Wine's own server, and a native program whose argument merely ends in .exe.
      {17, "/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver64", std::nullopt, "wineserver64",
       "/usr/lib/wine/wineserver64"},
      {18, "/usr/bin/mono", "Tool.exe", foo, "mono", "/usr/bin/mono"},
      // Someone else's process: nothing to tell it is Wine's.
      {19, std::nullopt, game, std::nullopt, "Game.exe", std::nullopt},
  };
  for (const Case& c : cases) add(c.pid, c.exe, c.argv0, c.cwd);
  auto list = proc_processes(proc().string());
  for (const Case& c : cases) {
    const ProcessImage image = list->describe({c.pid, 1, "x"});
    EXPECT_EQ(image.file_name, c.file_name) << c.pid;
    EXPECT_EQ(image.path, c.path) << c.pid;
  }
}

// An interpreter tells the script it runs: its first argument that is not an
// option, from its working folder when relative; other programs tell nothing.
TEST_F(ProcFiles, AnInterpreterStandsForTheScriptItRuns) {
  const fs::path tiny = home.root() / "Games" / "Tiny";
  fs::create_directories(tiny);
  const std::string script = (tiny / "tiny.sh").string();
  struct Case {
    std::uint32_t pid;
    std::string exe;
    std::vector<std::string> args;
    std::optional<fs::path> cwd;
    std::vector<std::string> stands_for;
  };
  const Case cases[] = {
      {60, "/usr/bin/dash", {"/bin/sh", script}, std::nullopt, {script}},
      {61, "/usr/bin/dash", {"/bin/sh", "./tiny.sh"}, tiny, {script}},
      {62, "/usr/bin/bash", {"bash", "-x", "--", "../Tiny/./tiny.sh", "arg"}, tiny, {script}},
      {63, "/usr/bin/python3.11", {"python3", "-u", "game.py"}, tiny, {(tiny / "game.py").string()}},
      {64, "/usr/bin/dash", {"sh", "./tiny.sh"}, std::nullopt, {}},  // working folder not ours to read
      {65, "/usr/bin/dash", {"sh"}, tiny, {}},
      {66, "/usr/bin/less", {"less", script}, tiny, {}},
      // Code from the command line.
      {67, "/usr/bin/dash", {"sh", "-ec", "./tiny.sh"}, tiny, {}},
      {68, "/usr/bin/python3", {"python3", "-m", "tiny"}, tiny, {}},
      {69, "/usr/bin/bash", {"bash", "-e", "./tiny.sh"}, tiny, {script}},
  };
  for (const Case& c : cases) {
    add(c.pid, c.exe, "", c.cwd);
    std::string cmdline;
    for (const auto& a : c.args) cmdline.append(a).push_back('\0');
    testing::write_file(proc() / std::to_string(c.pid) / "cmdline", cmdline);
  }
  auto list = proc_processes(proc().string());
  for (const Case& c : cases) {
    EXPECT_EQ(list->describe({c.pid, 1, "x"}, {.scripts = true}).stands_for, c.stands_for) << c.pid;
    EXPECT_TRUE(list->describe({c.pid, 1, "x"}).stands_for.empty()) << "not asked: " << c.pid;
  }

  const std::vector<std::pair<std::string, bool>> names = {{"sh", true},     {"bash", true},    {"python3.11", true},
                                                           {"lua5.4", true}, {"busybox", true}, {"shell", false},
                                                           {"xeyes", false}, {"3", false},      {"", false}};
  for (const auto& [name, interpreter] : names) EXPECT_EQ(is_interpreter(name), interpreter) << name;
}

// What an AppImage's runtime starts carries the image's path in APPIMAGE, read
// only when asked.
TEST_F(ProcFiles, AProcessTellsTheAppImageItComesFromWhenAsked) {
  add(70, "/tmp/.mount_FooAb/usr/bin/foo", "foo");
  testing::write_file(
      proc() / "70" / "environ",
      std::string("HOME=/home/u\0APPIMAGE=/home/u/Apps/../Apps/Foo.AppImage\0APPDIR=/tmp/.mount_FooAb\0", 81));
  add(71, "/usr/bin/sleep", "sleep");
  testing::write_file(proc() / "71" / "environ", std::string("APPIMAGE=\0", 10));
  auto list = proc_processes(proc().string());
  EXPECT_EQ(list->describe({70, 1, "foo"}, {.appimage = true}).stands_for,
            std::vector<std::string>{"/home/u/Apps/Foo.AppImage"});
  EXPECT_TRUE(list->describe({70, 1, "foo"}).stands_for.empty());
  EXPECT_TRUE(list->describe({71, 1, "sleep"}, {.appimage = true}).stands_for.empty());
}

// The snapshot tells each process's group; asked again, the group it is in now.
TEST_F(ProcFiles, TheGroupIsTheOneInTheProcessStat) {
  add(80, "/usr/bin/game", "game");
  const auto stat_with_group = [](std::uint32_t pid, std::uint32_t group) {
    return std::to_string(pid) + " (x) S 1 " + std::to_string(group) +
           " 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 1 1000 10 18446744073709551615 0 0 0\n";
  };
  testing::write_file(proc() / "80" / "stat", stat_with_group(80, 77));
  auto list = proc_processes(proc().string());
  auto snapshot = list->snapshot();
  ASSERT_TRUE(snapshot && snapshot->size() == 1);
  EXPECT_EQ(snapshot->front().group, 77u);
  testing::write_file(proc() / "80" / "stat", stat_with_group(80, 80));
  EXPECT_EQ(list->group_now(snapshot->front()), std::optional<std::uint32_t>(80));
  EXPECT_EQ(list->snapshot()->front().group, 80u);
}

TEST_F(ProcFiles, AnEndedProcessIsNotRunningWhileItStaysListed) {
  add(30, "/usr/bin/game", "/usr/bin/game");
  add(31, std::nullopt, "", std::nullopt, 'Z');
  add(32, "/usr/bin/other", "/usr/bin/other");
  auto list = proc_processes(proc().string());
  auto first = list->snapshot();
  ASSERT_TRUE(first);
  // A process that had ended before it was first seen is not listed at all.
  std::vector<std::uint32_t> pids;
  for (const auto& id : *first) pids.push_back(id.pid);
  std::sort(pids.begin(), pids.end());
  EXPECT_EQ(pids, (std::vector<std::uint32_t>{30, 32}));
  EXPECT_TRUE(list->running({30, 1, "x"}));

  // 30 ends and its parent does not collect it; 32 is gone, its pid not yet reused.
  fs::remove_all(proc() / "30");
  add(30, std::nullopt, "", std::nullopt, 'Z');
  fs::remove_all(proc() / "32");
  EXPECT_FALSE(list->running({30, 1, "x"}));
  EXPECT_FALSE(list->running({32, 1, "x"}));
  // A pid handed to a new process is not the old one running.
  add(32, "/usr/bin/new", "/usr/bin/new", std::nullopt, 'S', 99);
  EXPECT_FALSE(list->running({32, 1, "x"}));
  EXPECT_TRUE(list->running({32, 99, "x"}));
}

TEST_F(ProcFiles, AProcessFoundEndedLeavesTheList) {
  add(40, "/usr/bin/game", "/usr/bin/game");
  auto list = proc_processes(proc().string());
  ASSERT_EQ(list->snapshot()->size(), 1u);
  // Its entry stays, the same one, only its state changes.
  testing::write_file(proc() / "40" / "stat",
                      "40 (x) Z 1 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 1 1000 10 18446744073709551615 0 0 0\n");
  EXPECT_FALSE(list->running({40, 1, "x"}));
  EXPECT_TRUE(list->snapshot()->empty());
}

// A process that has run for a while and then replaces its program (a launcher
// that becomes the game) shows under its new short name within a minute of
// ticks; so does one whose program link cannot be read, by its short name alone.
TEST_F(ProcFiles, AnOlderProcessThatReplacesItsProgramShowsWithinAMinute) {
  constexpr int minute_of_ticks = 12;
  // Alone in its listing, so that it is kept from tick to tick whatever order the
  // file system lists in. On a quiet machine no pid is handed out meanwhile, and
  // the listing is not read again.
  for (const bool has_link : {true, false})
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(has_link ? "program link" : "no program link") + (quiet ? ", quiet" : ""));
      fs::remove_all(proc());
      add(50, has_link ? std::optional<std::string>("/opt/launcher/launcher") : std::nullopt, "launcher");
      if (quiet) say_last_pid(50);
      auto list = proc_processes(proc().string());
      auto name = [&] {
        const auto snapshot = list->snapshot();
        return snapshot && snapshot->size() == 1 ? snapshot->front().name : std::string("?");
      };
      for (int i = 0; i <= minute_of_ticks; ++i) ASSERT_EQ(name(), "x");

      if (has_link) {
        fs::remove(proc() / "50" / "exe");
        fs::create_symlink("/opt/game/game", proc() / "50" / "exe");
      }
      testing::write_file(proc() / "50" / "comm", "game\n");
      std::string stat = testing::read_file(proc() / "50" / "stat");
      testing::write_file(proc() / "50" / "stat", stat.replace(stat.find("(x)"), 3, "(game)"));
      std::string seen;
      for (int i = 0; i < minute_of_ticks; ++i) seen = name();
      EXPECT_EQ(seen, "game");
    }
}

// No pid handed out since the last listing: nothing can have started, and the
// listing is not read. A process that ended meanwhile is not running, and leaves
// the list at the next whole listing, a minute of ticks later at most.
TEST_F(ProcFiles, OnAQuietMachineAnEndedProcessLeavesTheListWithinAMinute) {
  add(60, "/usr/bin/game", "/usr/bin/game");
  add(61, "/usr/bin/other", "/usr/bin/other");
  say_last_pid(61);
  auto list = proc_processes(proc().string());
  ASSERT_EQ(pids_of(*list), (std::vector<std::uint32_t>{60, 61}));
  fs::remove_all(proc() / "60");
  EXPECT_FALSE(list->running({60, 1, "x"}));
  std::vector<std::uint32_t> pids;
  for (int i = 0; i < 12; ++i) pids = pids_of(*list);
  EXPECT_EQ(pids, (std::vector<std::uint32_t>{61}));

  // A pid handed out: the next listing finds the new process.
  add(70, "/usr/bin/new", "/usr/bin/new");
  say_last_pid(70);
  EXPECT_EQ(pids_of(*list), (std::vector<std::uint32_t>{61, 70}));
}

// The machine's own /proc, where the listing goes on from the last pid it saw.
class RealProcesses : public ::testing::Test {
 protected:
  pid_t start_sleeper() {
    std::string program = "/bin/sleep", time = "60";
    char* argv[] = {program.data(), time.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    children.push_back(pid);
    return pid;
  }
  void end(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::erase(children, pid);
  }
  ~RealProcesses() override {
    for (pid_t pid : children) ::kill(pid, SIGKILL);
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  }
  static std::optional<ProcessId> find(const std::vector<ProcessId>& list, pid_t pid) {
    auto it = std::find_if(list.begin(), list.end(), [&](const ProcessId& id) { return id.pid == std::uint32_t(pid); });
    return it == list.end() ? std::nullopt : std::optional<ProcessId>(*it);
  }
  std::vector<pid_t> children;
};

TEST_F(RealProcesses, EachProcessStartedBetweenListingsIsInTheNextAndAnEndedOneIsNotRunning) {
  auto list = proc_processes("/proc");
  auto first = list->snapshot();
  ASSERT_TRUE(first);
  ASSERT_TRUE(find(*first, ::getpid()));
  std::vector<ProcessId> started;
  // More than a minute of ticks: whole listings and the ones between them.
  for (int tick = 0; tick < 15; ++tick) {
    const pid_t pid = start_sleeper();
    ASSERT_GT(pid, 0);
    // Threads take pids too; they are not processes.
    std::thread([] {}).join();
    auto snapshot = list->snapshot();
    ASSERT_TRUE(snapshot);
    for (pid_t child : children) EXPECT_TRUE(find(*snapshot, child)) << "tick " << tick << ", pid " << child;
    EXPECT_EQ(std::count_if(snapshot->begin(), snapshot->end(),
                            [](const ProcessId& id) { return id.pid == std::uint32_t(::getpid()); }),
              1);
    if (auto id = find(*snapshot, pid)) started.push_back(*id);
    if (tick % 3 == 2) {
      const pid_t oldest = children.front();
      end(oldest);
      auto ended = std::find_if(started.begin(), started.end(),
                                [&](const ProcessId& id) { return id.pid == static_cast<std::uint32_t>(oldest); });
      ASSERT_NE(ended, started.end());
      EXPECT_FALSE(list->running(*ended));
    }
  }
  ASSERT_EQ(started.size(), 15u);
  EXPECT_TRUE(list->running(started.back()));
}

}  // namespace
}  // namespace zelk::platform
