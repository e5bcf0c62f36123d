/*
 * Checks how running processes are traced back to library games: first on bare path strings, then
 * on hand-made process lists, and last on a directory tree laid out like /proc. guess_game_folder
 * turns an executable's path into the folder that counts as the game's own, and
 * detect_running_games weighs exact paths, folders, file names, scripts, AppImages and started
 * groups, answering with normalised executable paths. What one call learns is kept in a
 * ProcessCache for the next, so within a test the order of detect calls matters. The fake list
 * also counts descriptions and records what was asked, which makes the cost of a pass testable.
 * The /proc reader is tested alone, then once joined to the detection.
 */
#include "playtime/detection.hpp"

#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <filesystem>

#include "playtime/fakes.hpp"
#include "playtime/store.hpp"
#include "support/temp_home.hpp"

namespace zelk::playtime {
namespace {

namespace fs = std::filesystem;
using testing::FakeProcesses;
using testing::game;

// A found folder comes back in lower case, with backslashes and a closing one. Folders that merely
// hold binaries are climbed over, and a shared folder at the end of the climb means no answer:
// D:\Jeux\Bin\x.exe leaves Bin, reaches Jeux and gives none. Marks such as (TM) and (R) are
// ignored when a folder name is judged, yet stay in the result, as in "c:\my games(tm)\".
TEST(GuessGameFolder, WindowsPaths) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"C:\\Games\\Foo\\Foo.exe", "c:\\games\\foo\\"},
      {"D:\\SteamLibrary\\steamapps\\common\\Foo Bar\\bin\\x64\\foo.exe",
       "d:\\steamlibrary\\steamapps\\common\\foo bar\\"},
      {"C:\\Program Files (x86)\\Studio\\Game\\Binaries\\Win64\\x.exe", "c:\\program files (x86)\\studio\\"},
      {"C:\\Users\\Bob\\Desktop\\x.exe", std::nullopt},
      {"C:\\Users\\Bob\\x.exe", std::nullopt},
      {"C:\\Users\\Bob\\Games\\Foo\\foo.exe", "c:\\users\\bob\\games\\foo\\"},
      {"D:\\Games\\x.exe", std::nullopt},
      {"E:\\x.exe", std::nullopt},
      {"D:\\Jeux\\Bin\\x.exe", std::nullopt},
      {"C:\\Foo\\foo.exe", "c:\\foo\\"},
      {"D:\\Program Files (x86)\\x.exe", std::nullopt},
      {"C:\\My GAMES(TM)\\BIN(R)\\x.exe", "c:\\my games(tm)\\"},
      {"C:\\Jeux(tm)\\x.exe", std::nullopt},
      {"C:/Games/Été/x.exe", "c:\\games\\été\\"},
      {"x.exe", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [exe, folder] : cases) EXPECT_EQ(guess_game_folder(exe), folder) << exe;
}

// Linux paths take the same normal form, the leading slash becoming a backslash, so one comparison
// serves both kinds of path.
TEST(GuessGameFolder, LinuxPaths) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/home/bob/Games/Foo/foo.x86_64", "\\home\\bob\\games\\foo\\"},
      {"/home/bob/.local/share/Steam/steamapps/common/Foo Bar/bin/foo",
       "\\home\\bob\\.local\\share\\steam\\steamapps\\common\\foo bar\\"},
      {"/home/bob/Desktop/x.sh", std::nullopt},
      // A home folder is no game's folder, nor are the system's top folders.
      {"/home/bob/x.sh", std::nullopt},
      {"/usr/bin/foo", std::nullopt},
      {"/opt/foo/foo", "\\opt\\foo\\"},
      {"/games/x", std::nullopt},
      {"/x", std::nullopt},
      {"/mnt/data/Jeux/Bin/x", std::nullopt},
  };
  for (const auto& [exe, folder] : cases) EXPECT_EQ(guess_game_folder(exe), folder) << exe;
}

// GoogleTest builds a new fixture for each test, so list and cache start empty. Inside a test they
// live on from one detect call to the next, and several tests rely on that.
class Detection : public ::testing::Test {
 protected:
  std::vector<std::string> detect(const std::vector<library::Game>& games) {
    return detect_running_games(games, cache, processes);
  }
  FakeProcesses processes;
  ProcessCache cache;
};

TEST_F(Detection, FolderMatchSkipsHelpersButNotTheGameItself) {
  const std::vector<library::Game> games = {game("foo", "Foo", "C:\\Games\\Foo\\Foo.exe")};
  // Foobar checks that a folder matches as a whole name: "c:\games\foo\" with its closing
  // backslash is no prefix of "c:\games\foobar\foo.exe". Helpers are told by words in the file
  // name, and "launcher" is not one of them.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"C:\\Games\\Foo\\foolauncher.exe", true},  {"C:\\Games\\Foo\\UnityCrashHandler64.exe", false},
      {"C:\\Games\\Foo\\foo_updater.exe", false}, {"C:\\Games\\Foo\\Sub\\Tool.exe", true},
      {"C:\\Games\\Foobar\\foo.exe", false},      {"C:\\Games\\Other\\foo.exe", false},
  };
  // A process once taken for a game may stay that game while pid and start time are unchanged.
  // With a fixed start, the match of foolauncher.exe could carry over to the crash handler in the
  // next case.
  std::uint64_t start = 1;  // each case another process, under the same pid
  for (const auto& [path, seen] : cases) {
    processes.list.clear();
    processes.add(10, path, start++);
    EXPECT_EQ(detect(games).size(), seen ? 1u : 0u) << path;
  }
  // The exact path wins whatever its name holds.
  const std::vector<library::Game> setup = {game("s", "S", "C:\\Games\\Foo\\Setup_Crash.exe")};
  processes.list.clear();
  // Slashes and letter case differ from the library's path on purpose: both sides are normalised
  // before they are compared, and the answer is the normal form.
  processes.add(11, "c:/games/foo/setup_crash.EXE");
  EXPECT_EQ(detect(setup), std::vector<std::string>{"c:\\games\\foo\\setup_crash.exe"});
}

TEST_F(Detection, LongestFolderWinsAndTiesGoToTheLaterGame) {
  // Bin is climbed over, so the folder of A is "d:\studio\" and that of B "d:\studio\foo\". The
  // tool lies in both, and the deeper one decides.
  const std::vector<library::Game> games = {game("a", "A", "D:\\Studio\\Bin\\a.exe"),
                                            game("b", "B", "D:\\Studio\\Foo\\foo.exe")};
  processes.add(1, "D:\\Studio\\Foo\\Tools\\tool.exe");
  EXPECT_EQ(detect(games), std::vector<std::string>{"d:\\studio\\foo\\foo.exe"});

  // Both games own "c:\games\foo\", so length cannot decide and the later entry gets the unknown
  // program. An exact path comes before any folder, which is why a.exe still belongs to A.
  const std::vector<library::Game> same = {game("a", "A", "C:\\Games\\Foo\\a.exe"),
                                           game("b", "B", "C:\\Games\\Foo\\b.exe")};
  processes.list.clear();
  processes.add(2, "C:\\Games\\Foo\\other.exe");
  EXPECT_EQ(detect(same), std::vector<std::string>{"c:\\games\\foo\\b.exe"});
  processes.list.clear();
  processes.add(3, "C:\\Games\\Foo\\a.exe");
  EXPECT_EQ(detect(same), std::vector<std::string>{"c:\\games\\foo\\a.exe"});
}

TEST_F(Detection, HiddenProcessMatchesByFileNameOnly) {
  const std::vector<library::Game> games = {game("x", "X", "D:\\Other\\bar.exe"),
                                            game("a", "A", "C:\\Games\\A\\Foo.exe"), game("b", "B", "E:\\B\\foo.exe")};
  // No path is known here, just a name, compared without regard to case. Two games have a foo.exe
  // and the first in library order gets it, the reverse of the tie between folders.
  processes.add_hidden(5, "FOO.EXE");
  EXPECT_EQ(detect(games), std::vector<std::string>{"c:\\games\\a\\foo.exe"});
  // Never by folder.
  processes.list.clear();
  processes.add_hidden(6, "tool.exe");
  EXPECT_TRUE(detect(games).empty());
}

TEST_F(Detection, EachKeyOnceAndEveryRunningGame) {
  const std::vector<library::Game> games = {game("a", "A", "/home/bob/Games/A/a"),
                                            game("b", "B", "/home/bob/Games/B/b"), game("c", "C", "")};
  // Game A is reached three times, twice by its exact path and once through its folder, and must
  // still be reported once. The answers are sorted below because their order is not part of the
  // contract.
  processes.add(1, "/home/bob/Games/A/a");
  processes.add(2, "/home/bob/Games/A/a");
  processes.add(3, "/home/bob/Games/A/sub/server");
  processes.add(4, "/home/bob/Games/B/b");
  processes.add(5, "/usr/bin/bash");
  auto running = detect(games);
  std::sort(running.begin(), running.end());
  EXPECT_EQ(running, (std::vector<std::string>{"\\home\\bob\\games\\a\\a", "\\home\\bob\\games\\b\\b"}));
}

TEST_F(Detection, AGameWithoutExecutableIsNeverSeen) {
  // An empty executable must not match by path, by folder or by file name, nor may the game's
  // other fields stand in for it.
  processes.add_hidden(1, "c");
  processes.add(2, "c");
  EXPECT_TRUE(detect({game("c", "C", "")}).empty());
}

TEST_F(Detection, EachProcessIsDescribedOnceAndAReusedPidIsANewProcess) {
  const std::vector<library::Game> games = {game("a", "A", "/home/bob/Games/A/a")};
  processes.add(100, "/usr/bin/editor", 50);
  processes.add(101, "/home/bob/Games/A/a", 60);
  EXPECT_EQ(detect(games).size(), 1u);
  // Two new processes cost two descriptions. The second pass finds both in the cache and adds
  // none.
  EXPECT_EQ(processes.described, 2);
  EXPECT_EQ(detect(games).size(), 1u);
  EXPECT_EQ(processes.described, 2);

  // The game ends and its pid goes to another program.
  processes.remove(101);
  processes.add(101, "/usr/bin/other", 70);
  EXPECT_TRUE(detect(games).empty());
  EXPECT_EQ(processes.described, 3);
  // The entry of the ended process is dropped, not kept beside the new one. Otherwise the cache
  // would grow with every process that came and went.
  EXPECT_EQ(cache.processes.size(), 2u);

  // A process that execs another program keeps pid and start time, not its name.
  processes.list[0] = {{100, 50, "a"}, {"a", "/home/bob/Games/A/a"}};
  EXPECT_EQ(detect(games).size(), 1u);
  // Pid 100 and start 50 are unchanged, but the short name went from that of the editor to "a".
  // That change alone makes the cached description stale and costs the fourth call.
  EXPECT_EQ(processes.described, 4);
}

// A script runs as its interpreter's process; a game that replaced itself by
// another program (exec) goes on as that program, but only the same process does.
TEST_F(Detection, AProcessStandingForTheGameIsTheGame) {
  const std::string script = "/home/bob/Games/Tiny/tiny.sh";
  const std::vector<library::Game> games = {game("tiny", "Tiny", script)};
  // Builds a process whose own path is the interpreter and whose third image field lists the
  // programs it stands for. The start time is always 1, so the pid tells these processes apart.
  auto stands_for = [](std::uint32_t pid, const std::string& exe, std::vector<std::string> programs) {
    return testing::FakeProcess{{pid, 1, exe.substr(exe.rfind('/') + 1)},
                                {exe.substr(exe.rfind('/') + 1), exe, std::move(programs)}};
  };
  processes.list = {stands_for(10, "/usr/bin/dash", {script}),
                    stands_for(11, "/usr/bin/python3", {"/home/bob/other.py"})};
  EXPECT_EQ(detect(games), std::vector<std::string>{normalise_path(script)});
  processes.list = {stands_for(11, "/usr/bin/python3", {"/home/bob/other.py"})};
  EXPECT_TRUE(detect(games).empty());

  // The script's process execs a program from elsewhere: same pid, same start.
  processes.list = {stands_for(12, "/usr/bin/dash", {script})};
  EXPECT_EQ(detect(games).size(), 1u);
  // Nothing in this name or path points to the game; what links them is the memory that pid 12
  // with start 1 was the script. The order of these lists therefore matters: given to an empty
  // cache, the same entry would match nothing.
  processes.list = {{{12, 1, "sleep"}, {"sleep", "/usr/bin/sleep"}}};
  EXPECT_EQ(detect(games).size(), 1u);
  processes.list = {{{12, 1, "xeyes"}, {"xeyes", "/usr/bin/xeyes"}}};
  EXPECT_EQ(detect(games).size(), 1u) << "and again";
  // Another process under that pid is not the game.
  processes.list = {{{12, 2, "sleep"}, {"sleep", "/usr/bin/sleep"}}};
  EXPECT_TRUE(detect(games).empty());
}

// An interpreter's command line is read only while the library holds a program
// that may be a script, and an AppImage's name only while it holds an AppImage.
TEST_F(Detection, NewProcessesAreAskedOnlyWhatTheLibraryNeeds) {
  testing::TempHome home;
  const fs::path elf = home.root() / "Games" / "A" / "a";
  const fs::path script = home.root() / "Games" / "B" / "b.sh";
  const fs::path empty = home.root() / "Games" / "C" / "c";
  // The literal is split because a hex escape takes in all hex digits that follow: in "\x7fELF"
  // the E would become part of the number.
  testing::write_file(elf,
                      "\x7f"
                      "ELF\2\1\1");
  testing::write_file(script, "#!/bin/sh\n");
  // An empty file can be read and is no script, so it asks for nothing. The missing /nowhere/d
  // further down cannot be read, and in doubt the command lines are asked for.
  testing::write_file(empty, "");
  struct Case {
    std::vector<library::Game> games;
    bool scripts, appimage;
  };
  const std::vector<Case> cases = {
      {{game("a", "A", elf.string()), game("c", "C", empty.string())}, false, false},
      {{game("a", "A", elf.string()), game("b", "B", script.string())}, true, false},
      {{game("a", "A", elf.string()), game("d", "D", "/nowhere/d")}, true, false},  // cannot tell
      {{game("f", "F", (home.root() / "Foo.AppImage").string())}, true, true},
  };
  std::uint32_t pid = 100;
  for (const Case& c : cases) {
    // An empty cache makes all listed processes new again, so describe runs in each round and has
    // this round's questions to record.
    ProcessCache fresh;
    processes.add(++pid, "/usr/bin/dash");
    detect_running_games(c.games, fresh, processes);
    EXPECT_EQ(processes.asked.scripts, c.scripts) << c.games.back().exe;
    EXPECT_EQ(processes.asked.appimage, c.appimage) << c.games.back().exe;
  }
}

// What an AppImage starts names it in its APPIMAGE: asked of new processes only
// while the library holds an AppImage.
TEST_F(Detection, WhatAnAppImageStartsIsThatGame) {
  const std::string image = "/home/bob/Apps/Foo.AppImage";
  testing::FakeProcess child{{20, 1, "foo-bin"}, {"foo-bin", "/tmp/.mount_FooXYZ/usr/bin/foo-bin"}, image};
  testing::FakeProcess other{{21, 1, "sleep"}, {"sleep", "/usr/bin/sleep"}, "/home/bob/Apps/Other.AppImage"};
  processes.list = {child, other};
  // The library holds no AppImage, so the child stays unmatched although its image is filled in.
  EXPECT_TRUE(detect({game("bar", "Bar", "/home/bob/Games/Bar/bar")}).empty());

  // The call above has already put both processes into the fixture's cache, described without the
  // AppImage question. With a fresh cache they are new and get asked.
  ProcessCache fresh;
  EXPECT_EQ(detect_running_games({game("foo", "Foo", image)}, fresh, processes),
            std::vector<std::string>{normalise_path(image)});
  // The runtime itself runs as the AppImage file.
  processes.list = {{{22, 1, "Foo.AppImage"}, {"Foo.AppImage", image}}};
  EXPECT_EQ(detect_running_games({game("foo", "Foo", image)}, fresh, processes).size(), 1u);
}

// A game started from the library runs while its group holds a process that is
// not something it left behind; a group seen empty twice is over.
TEST_F(Detection, WhatRunsInAStartedGroupIsThatGame) {
  const std::vector<library::Game> games = {game("tiny", "Tiny", "/home/bob/Games/Tiny/tiny.sh"),
                                            game("b", "B", "/home/bob/Games/B/b")};
  // Each entry holds a process group, the executable it was started for and a number that comes
  // back through ended_groups once the group is over.
  const std::vector<library::StartedGroup> started = {{300, "/home/bob/Games/Tiny/tiny.sh", 7},
                                                      {400, "/home/bob/Gone/gone", 8}};
  auto member = [](std::uint32_t pid, const std::string& path, std::uint32_t group) {
    const std::string file = path.substr(path.rfind('/') + 1);
    return testing::FakeProcess{{pid, 1, file, group}, {file, path}};
  };
  auto detect_started = [&] { return detect_running_games(games, cache, processes, started); };
  const std::string tiny = normalise_path(games[0].exe);
  struct Case {
    std::vector<testing::FakeProcess> list;
    std::vector<std::string> running;
  };
  const std::vector<Case> cases = {
      {{member(301, "/usr/bin/xeyes", 300)}, {tiny}},
      {{member(302, "/usr/bin/xeyes", 999)}, {}},
      // Left behind once the game ended.
      {{member(303, "/home/bob/Games/Tiny/crash_reporter", 300), member(304, "/usr/lib/wine/wineserver", 300)}, {}},
      // The game's own program and a member: the key once.
      {{member(305, "/usr/bin/xeyes", 300), member(306, "/home/bob/Games/Tiny/tiny.sh", 300)}, {tiny}},
      // A game no longer in the library is not seen through its group.
      {{member(307, "/usr/bin/sleep", 400)}, {}},
  };
  // The cases share one cache but use new pids throughout, so no match from an earlier case can
  // reach a later one.
  for (const Case& c : cases) {
    processes.list = c.list;
    EXPECT_EQ(detect_started(), c.running) << c.list.front().id.pid;
  }
  // The group's process has moved to a group of its own since it was first seen.
  processes.list = {member(308, "/usr/bin/daemon", 300)};
  // Passes listing and description on to the fake and replaces group_now alone. The snapshot still
  // puts pid 308 in group 300 while the fresh answer is 308, so a game must not be credited on the
  // snapshot's group without asking again.
  struct Moved final : platform::ProcessList {
    testing::FakeProcesses& inner;
    explicit Moved(testing::FakeProcesses& p) : inner(p) {}
    std::optional<std::vector<platform::ProcessId>> snapshot() override { return inner.snapshot(); }
    platform::ProcessImage describe(const platform::ProcessId& id, const platform::DescribeAsks& asks) override {
      return inner.describe(id, asks);
    }
    std::optional<std::uint32_t> group_now(const platform::ProcessId&) override { return 308; }
  } moved(processes);
  EXPECT_TRUE(detect_running_games(games, cache, moved, started).empty());

  // Empty: over at the second tick, not before.
  processes.list = {member(309, "/usr/bin/sleep", 400)};
  detect_started();
  EXPECT_TRUE(cache.ended_groups.empty());
  detect_started();
  // Group 300 has now been missing for two ticks in a row, so its number 7 is reported. Group 400
  // still has pid 309 and is not.
  EXPECT_EQ(cache.ended_groups, std::vector<std::uint64_t>{7});
  // A group that shows up again in between starts its count afresh.
  processes.list = {member(310, "/usr/bin/sleep", 300)};
  detect_started();
  processes.list.clear();
  // Pid 310 had reset the count of group 300, so this is its first empty tick again. Group 400
  // last held pid 309 and is empty for the second time. The list holds what the latest tick ended,
  // so 7 is no longer in it.
  detect_started();
  EXPECT_EQ(cache.ended_groups, std::vector<std::uint64_t>{8}) << "only the other group, empty twice by now";
}

TEST_F(Detection, FailedSnapshotSeesNothingAndKeepsTheCache) {
  const std::vector<library::Game> games = {game("a", "A", "/g/A/a")};
  processes.add(1, "/g/A/a");
  EXPECT_EQ(detect(games).size(), 1u);
  // A failed snapshot is not an empty one. Taken as empty, it would clear the cache and the
  // process would be described a second time; the count below stays at 1.
  processes.broken = true;
  EXPECT_TRUE(detect(games).empty());
  EXPECT_EQ(cache.processes.size(), 1u);
  processes.broken = false;
  EXPECT_EQ(detect(games).size(), 1u);
  EXPECT_EQ(processes.described, 1);
}

TEST_F(Detection, AGamePickedThroughALinkIsSeenByItsRealPath) {
  testing::TempHome home;
  const fs::path real = home.root() / "data" / "Steam" / "steamapps" / "common" / "Foo";
  fs::create_directories(real);
  testing::write_file(real / "foo", "");
  fs::create_directory_symlink(home.root() / "data" / "Steam", home.root() / "steam-link");
  // The library keeps the path through the link, whereas the process is listed under its real
  // path. Both the exact match and the folder match must work across that gap, and the answer
  // remains the picked path, because that is the game's key.
  const std::string picked = (home.root() / "steam-link" / "steamapps" / "common" / "Foo" / "foo").string();
  const std::vector<library::Game> games = {game("foo", "Foo", picked)};
  processes.add(1, (real / "foo").string());
  EXPECT_EQ(detect(games), std::vector<std::string>{normalise_path(picked)});
  processes.list.clear();
  processes.add(2, (real / "bin" / "foo-engine").string());
  EXPECT_EQ(detect(games), std::vector<std::string>{normalise_path(picked)});
  // Two passes, one entry: the resolved path is stored under the game and not added again for each
  // pass.
  EXPECT_EQ(cache.real_paths.size(), 1u);
}

// A drive mounted, or a game installed, after its link was picked: its real path
// is asked again and known within a minute of ticks.
TEST_F(Detection, ALinkThatResolvesLaterIsFollowedWithinAMinute) {
  testing::TempHome home;
  const fs::path real = home.root() / "drive" / "Foo";
  fs::create_directory_symlink(home.root() / "drive", home.root() / "games-link");
  const std::string picked = (home.root() / "games-link" / "Foo" / "foo").string();
  const std::vector<library::Game> games = {game("foo", "Foo", picked)};
  processes.add(1, (real / "foo").string());
  // This pass also puts the process into the cache without a match. Once the link resolves, known
  // processes have to be matched again, or the game would stay unseen for as long as it ran.
  EXPECT_TRUE(detect(games).empty()) << "nothing behind the link yet";

  fs::create_directories(real);
  testing::write_file(real / "foo", "");
  // Twelve ticks to a minute means one tick every five seconds. The loop ends at the first tick
  // that sees the game; after twelve misses the list is still empty and the comparison fails.
  constexpr int minute_of_ticks = 12;
  std::vector<std::string> running;
  for (int i = 0; i < minute_of_ticks && running.empty(); ++i) running = detect(games);
  EXPECT_EQ(running, std::vector<std::string>{normalise_path(picked)});
}

TEST_F(Detection, WineProgramSeenByItsWindowsPath) {
  // What the /proc reader gives for "Z:\home\bob\Games\Foo\Foo.exe" under Wine.
  const std::vector<library::Game> games = {game("foo", "Foo", "/home/bob/Games/Foo/Foo.exe")};
  processes.list.push_back({{7, 1, "Foo.exe"}, {"Foo.exe", "/home/bob/Games/Foo/Foo.exe"}});
  EXPECT_EQ(detect(games), std::vector<std::string>{"\\home\\bob\\games\\foo\\foo.exe"});
}

TEST_F(Detection, APrefixsOwnProgramsAndTheUsersToolsAreNoGame) {
  testing::TempHome home;
  const fs::path drive = home.root() / ".wine" / "drive_c";
  const std::vector<library::Game> games = {game("fox", "Fox", (drive / "fox.exe").string()),
                                            game("tool", "Tool", (home.root() / ".local/bin/tool").string())};
  // The executables lie directly in a Wine drive's root and in ~/.local/bin. Taken as game
  // folders, these would claim Wine's own programs and all the user's tools, so here nothing but
  // the exact path counts.
  const std::vector<std::pair<fs::path, bool>> cases = {
      {drive / "windows/explorer.exe", false},
      {drive / "windows/system32/cmd.exe", false},
      {home.root() / ".local/bin/editor", false},
      {home.root() / "other", false},
      {drive / "fox.exe", true},
      {home.root() / ".local/bin/tool", true},
  };
  for (const auto& [path, seen] : cases) {
    processes.list.clear();
    processes.add(10, path.string());
    EXPECT_EQ(detect(games).size(), seen ? 1u : 0u) << path;
  }
}

// The /proc reader on a tree laid out like /proc.
class ProcTree : public ::testing::Test {
 protected:
  // Arguments and environment entries are separated by NUL bytes, as in the real /proc. Callers
  // pass an explicit length to std::string, since it would otherwise stop at the first NUL:
  // "/sbin/init" plus its NUL is 11.
  void add(std::uint32_t pid, const std::string& comm, std::uint64_t start, std::optional<std::string> exe,
           const std::string& cmdline, const std::string& environ = "", unsigned long flags = 0x400100) {
    const fs::path dir = home.root() / "proc" / std::to_string(pid);
    fs::create_directories(dir);
    // Field positions matter: flags must come ninth and the start time twenty-second, counting pid
    // and the name in brackets as the first two. A value added or dropped between them would make
    // the reader pick up the wrong number.
    std::string stat = std::to_string(pid) + " (" + comm + ") S 1 1 1 0 -1 " + std::to_string(flags) +
                       " 0 0 0 0 0 0 0 0 20 0 1 0 " + std::to_string(start) + " 1000 10 18446744073709551615 0 0 0\n";
    testing::write_file(dir / "stat", stat);
    testing::write_file(dir / "comm", comm + "\n");
    // The link may point nowhere, as its target is read as text. Without a link the entry looks
    // like a process whose executable may not be read.
    if (exe) fs::create_symlink(*exe, dir / "exe");
    testing::write_file(dir / "cmdline", cmdline);
    testing::write_file(dir / "environ", environ);
  }
  testing::TempHome home;
};

TEST_F(ProcTree, SnapshotReadsNamesAndStartTimesAndSkipsKernelThreads) {
  add(1, "systemd", 5, "/usr/lib/systemd/systemd", std::string("/sbin/init\0", 11));
  // The short name holds brackets and spaces itself. A parser that stopped at the first closing
  // bracket would cut it to "odd" and shift all later fields, losing the 777; the last bracket in
  // the line is the one that ends the name.
  add(42, "odd) name (x", 777, std::nullopt, "");
  // Like pid 42 it has neither executable nor arguments, and 42 is kept. The flags have to make
  // the difference, not the empty fields.
  add(2, "kthreadd", 3, std::nullopt, "", "", 0x208040);
  fs::create_directories(home.root() / "proc" / "self");
  auto list = platform::proc_processes((home.root() / "proc").string());
  auto snap = list->snapshot();
  ASSERT_TRUE(snap.has_value());
  std::sort(snap->begin(), snap->end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  ASSERT_EQ(snap->size(), 2u);
  EXPECT_EQ((*snap)[0], (platform::ProcessId{1, 5, "systemd"}));
  EXPECT_EQ((*snap)[1], (platform::ProcessId{42, 777, "odd) name (x"}));
}

// Now, as a process start time: clock ticks since boot.
std::uint64_t boot_ticks_now() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  const auto hz = static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK));
  return static_cast<std::uint64_t>(ts.tv_sec) * hz;
}

TEST_F(ProcTree, KnownProcessesAreFollowedAndAReusedPidIsANewProcess) {
  const fs::path proc = home.root() / "proc";
  // A start time of now makes this a young process, whose new name must show on the very next
  // pass. The test after this one uses start 1, an old process, and allows up to twelve passes.
  const std::uint64_t started = boot_ticks_now();
  add(42, "launcher.sh", started, "/bin/bash", "");
  auto list = platform::proc_processes(proc.string());
  auto first = list->snapshot();
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ((*first)[0], (platform::ProcessId{42, started, "launcher.sh"}));

  // The script execs the game: same process, another short name.
  testing::write_file(proc / "42" / "comm", "game\n");
  auto second = list->snapshot();
  ASSERT_EQ(second->size(), 1u);
  EXPECT_EQ((*second)[0], (platform::ProcessId{42, started, "game"}));

  // The process ends and its pid goes to a new one (a new /proc entry).
  fs::rename(proc / "42", home.root() / "old-42");
  // The old directory was moved away, not emptied, so this is a different directory under the same
  // number, as with a real reused pid. The reader must take name and start from the new one.
  add(42, "other", 900, "/usr/bin/other", "");
  auto third = list->snapshot();
  ASSERT_EQ(third->size(), 1u);
  EXPECT_EQ((*third)[0], (platform::ProcessId{42, 900, "other"}));

  // An entry that vanished between the listing and its reading is left out.
  fs::create_directories(proc / "43");
  EXPECT_EQ(list->snapshot()->size(), 1u);
}

TEST_F(ProcTree, AnOldProcessThatExecsIsNoticedWithinTwelvePasses) {
  const fs::path proc = home.root() / "proc";
  add(77, "run.sh", 1, "/bin/sh", "");
  auto list = platform::proc_processes(proc.string());
  ASSERT_EQ(list->snapshot()->at(0).name, "run.sh");
  testing::write_file(proc / "77" / "comm", "game\n");
  // Counts the passes that still show the old name. Every check in the loop takes a snapshot of
  // its own, so twelve misses leave the count at 12 and fail the test.
  int passes = 0;
  while (passes < 12 && list->snapshot()->at(0).name != "game") ++passes;
  EXPECT_LT(passes, 12);
}

TEST_F(ProcTree, DescribeNativeDeletedAndHidden) {
  // Linux adds " (deleted)" to the link once the file is gone, for instance when a game is updated
  // while it runs. The suffix has to go, or the path would no longer match the library.
  add(10, "game", 1, "/home/bob/Games/Foo/game (deleted)", std::string("./game\0-x\0", 10));
  add(11, "secret", 1, std::nullopt, std::string("/opt/Sec/secret-game\0", 21));
  add(12, "kw", 1, std::nullopt, "");
  auto list = platform::proc_processes((home.root() / "proc").string());
  auto a = list->describe({10, 1, "game"});
  EXPECT_EQ(a.file_name, "game");
  EXPECT_EQ(a.path, std::optional<std::string>("/home/bob/Games/Foo/game"));
  // Without an executable link, the file name comes from the first argument and not from the short
  // name, which Linux cuts at 15 characters. The path stays empty, as an argument does not prove
  // which file is running.
  auto b = list->describe({11, 1, "secret"});
  EXPECT_EQ(b.file_name, "secret-game");
  EXPECT_FALSE(b.path.has_value());
  auto c = list->describe({12, 1, "kw"});
  EXPECT_EQ(c.file_name, "kw");
  EXPECT_FALSE(c.path.has_value());
  // There is no directory for pid 99. The answer falls back to the name in the given id, as for
  // empty arguments above, so a process that ends between snapshot and describe causes no error.
  auto gone = list->describe({99, 1, "gone"});
  EXPECT_EQ(gone.file_name, "gone");
  EXPECT_FALSE(gone.path.has_value());
}

TEST_F(ProcTree, WineProcessIsKnownByTheWindowsProgramItRuns) {
  const fs::path prefix = home.root() / "pfx";
  fs::create_directories(prefix / "dosdevices");
  fs::create_directories(prefix / "drive_c");
  // The link is relative and is resolved from dosdevices, not from the working directory. The z:
  // link leads to the root, which turns Z:\home\bob into /home/bob.
  fs::create_symlink("../drive_c", prefix / "dosdevices" / "c:");
  fs::create_symlink("/", prefix / "dosdevices" / "z:");
  std::string environ = std::string("HOME=/home/bob") + '\0' + "WINEPREFIX=" + prefix.string() + '\0';
  add(20, "Foo.exe", 1, "/usr/lib/wine/wine64-preloader", std::string("Z:\\home\\bob\\Games\\Foo\\Foo.exe\0", 31),
      environ);
  add(21, "Bar.exe", 1, "/opt/proton/files/bin/wine64", std::string("C:\\Program Files\\Bar\\Bar.exe\0-opt\0", 34),
      environ);
  // This prefix has no link for D:, so the Windows path cannot be translated. The file name is
  // still known and is enough for a match by name.
  add(22, "Baz.exe", 1, "/usr/bin/wine", std::string("D:\\Baz.exe\0", 11), environ);
  // Someone else's Wine process: no path, but still its Windows file name.
  add(23, "Qux.exe", 1, std::nullopt, std::string("C:\\Qux\\Qux.exe\0", 15));
  // A native program whose first argument merely looks like a Windows path.
  add(24, "tool", 1, "/usr/bin/tool", std::string("C:\\x.exe\0", 9), environ);

  auto list = platform::proc_processes((home.root() / "proc").string());
  auto foo = list->describe({20, 1, "Foo.exe"});
  EXPECT_EQ(foo.file_name, "Foo.exe");
  EXPECT_EQ(foo.path, std::optional<std::string>("/home/bob/Games/Foo/Foo.exe"));
  auto bar = list->describe({21, 1, "Bar.exe"});
  EXPECT_EQ(bar.file_name, "Bar.exe");
  EXPECT_EQ(bar.path, std::optional<std::string>((prefix / "drive_c/Program Files/Bar/Bar.exe").string()));
  auto baz = list->describe({22, 1, "Baz.exe"});
  EXPECT_EQ(baz.file_name, "Baz.exe");
  EXPECT_FALSE(baz.path.has_value());  // no D: in this prefix
  auto qux = list->describe({23, 1, "Qux.exe"});
  EXPECT_EQ(qux.file_name, "Qux.exe");
  EXPECT_FALSE(qux.path.has_value());
  auto tool = list->describe({24, 1, "tool"});
  EXPECT_EQ(tool.file_name, "tool");
  EXPECT_EQ(tool.path, std::optional<std::string>("/usr/bin/tool"));

  // End to end: the library game picked as a .exe is seen running under Wine.
  ProcessCache cache;
  // The two games take different routes. Bar is matched by its translated path; Qux has no
  // readable path and is matched by file name alone, despite its other folder and the different
  // letter case.
  const std::vector<library::Game> games = {game("bar", "Bar", (prefix / "drive_c/Program Files/Bar/Bar.exe").string()),
                                            game("qux", "Qux", "/elsewhere/QUX.exe")};
  auto running = detect_running_games(games, cache, *list);
  std::sort(running.begin(), running.end());
  ASSERT_EQ(running.size(), 2u);
  EXPECT_EQ(running[0], "\\elsewhere\\qux.exe");
  EXPECT_EQ(running[1], normalise_path((prefix / "drive_c/Program Files/Bar/Bar.exe").string()));
}

TEST(WinePath, DriveLettersThroughDosdevices) {
  testing::TempHome home;
  const fs::path prefix = home.root() / "p";
  fs::create_directories(prefix / "dosdevices");
  fs::create_symlink("../drive_c", prefix / "dosdevices" / "c:");
  // The drive letter may be in either case and both kinds of slash are accepted. drive_c is never
  // created here, so translation must not depend on the target being there. In the next line the
  // ".." is folded away, leaving drive_c/b.exe.
  EXPECT_EQ(platform::wine_program_path(prefix.string(), "c:/A/b.exe"), (prefix / "drive_c/A/b.exe").string());
  EXPECT_EQ(platform::wine_program_path(prefix.string(), "C:\\A\\..\\b.exe"), (prefix / "drive_c/b.exe").string());
  EXPECT_FALSE(platform::wine_program_path(prefix.string(), "Q:\\b.exe").has_value());
  EXPECT_FALSE(platform::wine_program_path(prefix.string(), "b.exe").has_value());
  EXPECT_TRUE(platform::is_windows_absolute_path("z:/x"));
  // A drive letter without a slash after it is relative to that drive's current folder, so it does
  // not count as absolute.
  EXPECT_FALSE(platform::is_windows_absolute_path("z:x"));
  EXPECT_FALSE(platform::is_windows_absolute_path("/z:/x"));
}

}  // namespace
}  // namespace zelk::playtime
