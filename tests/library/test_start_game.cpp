// Starting games for real: small scripts in their own folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "library/commands.hpp"
#include "library/library_file.hpp"
#include "library/session.hpp"
#include "platform/spawn.hpp"
#include "support/temp_home.hpp"

namespace zelk::library {
namespace {

using namespace std::chrono_literals;
using testing::TempHome;

fs::path script(const fs::path& path, const std::string& body) {
  // The mode is set after the write because the file has to exist first. owner_all brings the
  // execute bit, without which a start ends in error 13, as the tables below show.
  testing::write_file(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// Waits (bounded) for a condition that a child process brings about.
bool eventually(const std::function<bool()>& done) {
  // 500 rounds of 10 ms give about five seconds, plus whatever the condition itself costs.
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One more look after the last sleep, so that a change made during it still counts.
  return done();
}

// A zombie keeps its /proc entry with state Z; a reaped child has none.
bool process_gone(int pid) {
  // An empty text stands for a missing entry. This turns true only once the child has been waited
  // for, not as soon as it has ended.
  std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  return stat.empty();
}

class StartGame : public ::testing::Test {
 protected:
  // The session belongs to the whole process and outlives the fixture. A record left here would be
  // seen by the next test, and one of them expects to find none.
  void TearDown() override {
    std::lock_guard lock(current_session().mutex);
    current_session().record.reset();
  }
  fs::path data() const { return home.data_folder(); }
  TempHome home;
};

TEST_F(StartGame, RunsTheProgramInItsOwnFolderAndSetsLast) {
  fs::path folder = home.root() / "My Games" / "Jeu";
  // pwd ends its line, and printf adds the argument count without one, so a start with no
  // arguments leaves the folder, a newline and "0". The spaces in both folder and file name would
  // break a path that got split into words.
  fs::path exe = script(folder / "run game.sh", "pwd > started.txt; printf '%s' \"$#\" >> started.txt");
  // Two entries share the id "jeu": the first one must be started and stamped, and the twin behind
  // it must keep last at 0.
  ASSERT_TRUE(save_library(data(), {Game{"other", "O", "", "", 0, 0}, Game{"jeu", "Le Jeu", exe.string(), "", 7, 0},
                                    Game{"jeu", "Twin", exe.string(), "", 8, 0}}));
  // Whole seconds taken before and after the start bracket the stamp, so the check holds even if
  // the clock ticks in between.
  std::uint64_t before = unix_seconds_now();
  ASSERT_TRUE(start_game("jeu"));
  ASSERT_TRUE(eventually([&] { return testing::read_file(folder / "started.txt").size() > 1; }));
  EXPECT_EQ(testing::read_file(folder / "started.txt"), folder.string() + "\n0");

  auto games = load_library(data());
  EXPECT_GE(games[1].last, before);
  EXPECT_LE(games[1].last, unix_seconds_now());
  EXPECT_EQ(games[2].last, 0u);
  EXPECT_EQ(games[0].last, 0u);

  // Held to the end of the body. It is released before TearDown, which locks the same mutex.
  std::lock_guard lock(current_session().mutex);
  ASSERT_TRUE(current_session().record);
  EXPECT_EQ(current_session().record->name, "Le Jeu");
  EXPECT_GE(current_session().record->started, before);
}

TEST_F(StartGame, Failures) {
  fs::path folder = home.root() / "dir";
  fs::create_directories(folder);
  fs::path text = home.root() / "notes.txt";
  testing::write_file(text, "not a program");
  ASSERT_TRUE(save_library(
      data(),
      {Game{"dir", "D", folder.string(), "", 0, 0}, Game{"gone", "G", (home.root() / "gone").string(), "", 0, 0},
       Game{"text", "T", text.string(), "", 0, 0}, Game{"nul", "N", std::string("/bin/sh\0x", 9), "", 0, 0}}));
  fs::path good = script(home.root() / "ok.sh", "exit 0");
  {
    // Load and save share one lock, which makes adding the entry a single step. The block ends the
    // lock before start_game, which writes its stamp to the same library.
    LibraryLock lock;
    auto games = load_library(lock, data());
    games.push_back(Game{"ok", "OK", good.string(), "", 0, 0});
    ASSERT_TRUE(save_library(lock, data(), games));
  }
  // One good start first, so that the loop can check that a failed start leaves the earlier record
  // in place.
  ASSERT_TRUE(start_game("ok"));

  struct Case {
    const char* id;
    // A std::string and not a C string, because one expected text holds a NUL byte: "/bin/sh", the
    // NUL and "x" make the 9 bytes passed with it.
    std::string text;
  };
  // "OK" is the name of an entry whose id is "ok": lookup goes by id and minds the case. A folder
  // counts as a missing program although it exists, while a plain file gets as far as the system's
  // refusal.
  const Case cases[] = {
      {"nope", "jeu inconnu"},
      {"OK", "jeu inconnu"},
      {"dir", "programme introuvable : " + folder.string()},
      {"gone", "programme introuvable : " + (home.root() / "gone").string()},
      {"text", "Ce fichier n’est pas un programme : Permission denied (os error 13)"},
      {"nul", "programme introuvable : " + std::string("/bin/sh\0x", 9)},
  };
  for (const Case& c : cases) {
    auto r = start_game(c.id);
    ASSERT_FALSE(r) << c.id;
    EXPECT_EQ(r.error(), c.text);
    // Taken after start_game has returned and dropped at the end of each round, since a successful
    // start changes the record this mutex guards.
    std::lock_guard lock(current_session().mutex);
    ASSERT_TRUE(current_session().record) << c.id;
    EXPECT_EQ(current_session().record->name, "OK") << c.id;
  }
}

TEST_F(StartGame, ANonProgramFileFailsWithTheSystemText) {
  fs::path junk = home.root() / "junk.bin";
  // The literal is split because "E" is a hex digit and would be read as part of the \x7f escape.
  // The length is 1 + 10 = 11 bytes.
  testing::write_file(junk, std::string("\x7f"
                                        "ELF broken",
                                        11));
  fs::permissions(junk, fs::perms::owner_all);
  ASSERT_TRUE(save_library(data(), {Game{"junk", "J", junk.string(), "", 0, 0}}));
  auto r = start_game("junk");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find(" (os error "), std::string::npos) << r.error();
  // A start that fails leaves no stamp.
  EXPECT_EQ(load_library(data())[0].last, 0u);
}

TEST_F(StartGame, AFileThatIsNoProgramIsSaidToBeNone) {
  struct Case {
    const char* name;
    std::string bytes;
    bool executable;
    std::string text;
  };
  const std::string none = "Ce fichier n’est pas un programme : ";
  // Two things decide the text. The execute bit picks the system error, 13 without it and 8 with
  // it, and the first bytes pick the prefix: a "#!" line or the ELF mark drops it, even when the
  // rest is broken.
  const Case cases[] = {
      {"empty", "", false, none + "Permission denied (os error 13)"},
      {"empty-x", "", true, none + "Exec format error (os error 8)"},
      {"notes.txt", "a few words\n", false, none + "Permission denied (os error 13)"},
      {"notes-x.txt", "a few words\n", true, none + "Exec format error (os error 8)"},
      // A program the user may not run is a program: the system's words alone.
      {"script.sh", "#!/bin/sh\nexit 0\n", false, "Permission denied (os error 13)"},
      {"broken",
       std::string("\x7f"
                   "ELF broken",
                   11),
       true, "Exec format error (os error 8)"},
  };
  std::vector<Game> games;
  for (const Case& c : cases) {
    const fs::path path = home.root() / "picked" / c.name;
    testing::write_file(path, c.bytes);
    // Both modes are set outright, so the umask has no say in which error comes back.
    fs::permissions(path, c.executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    games.push_back(Game{c.name, c.name, path.string(), "", 0, 0});
  }
  ASSERT_TRUE(save_library(data(), games));
  for (const Case& c : cases) {
    auto r = start_game(c.name);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.text) << c.name;
  }
  std::lock_guard lock(current_session().mutex);
  // No case started anything, and TearDown cleared what earlier tests recorded, so there must be
  // no record at all.
  EXPECT_FALSE(current_session().record);
}

// Opening a FIFO to read blocks until a writer comes, so looking at the file's first bytes the
// plain way would never return.
TEST_F(StartGame, AFifoNamedAsTheProgramDoesNotHang) {
  fs::path fifo = home.root() / "Game.exe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0700), 0);
  ASSERT_TRUE(save_library(data(), {Game{"f", "F", fifo.string(), "", 0, 0}}));
  // The detached thread shares ownership of the promise, so it can still set its value after the
  // test has given up and returned.
  auto done = std::make_shared<std::promise<Status>>();
  auto reply = done->get_future();
  std::thread([done] { done->set_value(start_game("f")); }).detach();
  if (reply.wait_for(5s) != std::future_status::ready) {
    // Let the stuck reader go so that the test run can end.
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK the open fails at once when nobody is reading; when it succeeds, the close
    // gives the reader its end of file.
    if (fd >= 0) ::close(fd);
    FAIL() << "start_game hangs on a FIFO";
  }
  Status r = reply.get();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find(" (os error "), std::string::npos) << r.error();
}

TEST_F(StartGame, WindowsProgramsGoThroughWine) {
  fs::path folder = home.root() / "win";
  fs::path exe = folder / "Game.exe";
  testing::write_file(exe, "MZ\x90\x00");
  ASSERT_TRUE(save_library(data(), {Game{"win", "W", exe.string(), "", 0, 0}}));

  // The folder named here was never created, so a wine installed on the machine cannot be found.
  home.set_env("PATH", (home.root() / "empty-bin").string());
  auto r = start_game("win");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), no_wine_text);

  fs::path bin = home.root() / "bin";
  script(bin / "wine", "pwd > \"$1.wine\"; printf '%s' \"$1\" >> \"$1.wine\"");
  home.set_env("PATH", bin.string());
  ASSERT_TRUE(start_game("win"));
  fs::path out = folder / "Game.exe.wine";
  // The first line ends with a newline, so the text ends in ".exe" only after the second write.
  ASSERT_TRUE(eventually([&] { return testing::read_file(out).ends_with(".exe"); }));
  EXPECT_EQ(testing::read_file(out), folder.string() + "\n" + exe.string());
}

// A relative PATH entry means the launcher's current folder, but the game runs in its own. The
// name has to be resolved before the change of folder, or "tools/wine" would lead to the planted
// script.
TEST_F(StartGame, WineFoundThroughARelativePathFolderIsTheOneThatRuns) {
  fs::path folder = home.root() / "win";
  fs::path exe = folder / "Game.exe";
  testing::write_file(exe, "MZ\x90\x00");
  ASSERT_TRUE(save_library(data(), {Game{"win", "W", exe.string(), "", 0, 0}}));
  script(home.root() / "tools" / "wine", "printf '%s' \"$1\" > \"$1.wine\"");
  // The game's own folder holds a "tools/wine" too: it must not be the one run.
  script(folder / "tools" / "wine", "printf planted > \"$1.wine\"");

  const fs::path before = fs::current_path();
  fs::current_path(home.root());
  home.set_env("PATH", "tools");
  auto r = start_game("win");
  // The current folder belongs to the whole process, so it is put back before the first ASSERT
  // that could leave the test.
  fs::current_path(before);
  ASSERT_TRUE(r) << r.error();
  fs::path out = folder / "Game.exe.wine";
  // The planted script writes a text that never ends in ".exe", so running it would show up here
  // as a time-out.
  ASSERT_TRUE(eventually([&] { return testing::read_file(out).ends_with(".exe"); }));
  EXPECT_EQ(testing::read_file(out), exe.string());
}

TEST_F(StartGame, ReplacedRecordsLeaveNoZombie) {
  fs::path flag = home.root() / "go";
  // The script loops until the flag file exists, which lets the test decide when A ends.
  fs::path first =
      script(home.root() / "a" / "first.sh", "while [ ! -e '" + flag.string() + "' ]; do sleep 0.02; done");
  // exec puts sleep in the shell's place under the same pid, so the signal sent to the recorded
  // pid ends the sleep itself.
  fs::path second = script(home.root() / "b" / "second.sh", "exec sleep 30");
  ASSERT_TRUE(
      save_library(data(), {Game{"a", "A", first.string(), "", 0, 0}, Game{"b", "B", second.string(), "", 0, 0}}));

  ASSERT_TRUE(start_game("a"));
  int pid_a;
  {
    std::lock_guard lock(current_session().mutex);
    pid_a = current_session().record->process.pid();
  }
  ASSERT_TRUE(start_game("b"));
  int pid_b;
  {
    std::lock_guard lock(current_session().mutex);
    EXPECT_EQ(current_session().record->name, "B");
    pid_b = current_session().record->process.pid();
  }
  // A still runs, unrecorded; once it ends it must be collected.
  EXPECT_FALSE(process_gone(pid_a));
  testing::write_file(flag, "");
  // Nothing records A any more, so its exit has to be collected by something other than the
  // session record.
  EXPECT_TRUE(eventually([&] { return process_gone(pid_a); }));

  // The record itself: the Discord side sees B running, then nothing once B ends.
  auto running = running_session();
  ASSERT_TRUE(running);
  EXPECT_EQ(running->name, "B");
  ::kill(pid_b, SIGTERM);
  EXPECT_TRUE(eventually([&] { return !running_session(); }));
  // Checked without waiting: once running_session reports nothing, the child must already have
  // been collected.
  EXPECT_TRUE(process_gone(pid_b));
}

TEST_F(StartGame, TwoStartsOfOneGameStartTwoProcesses) {
  fs::path folder = home.root() / "twice";
  fs::path exe = script(folder / "run.sh", "echo x >> count.txt");
  ASSERT_TRUE(save_library(data(), {Game{"t", "T", exe.string(), "", 0, 0}}));
  ASSERT_TRUE(start_game("t"));
  ASSERT_TRUE(start_game("t"));
  // Both runs append to one file in the game's folder, so exactly two lines mean that two
  // processes ran.
  EXPECT_TRUE(eventually([&] { return testing::read_file(folder / "count.txt") == "x\nx\n"; }));
  // The first child lost its record to the second start, so the count of children left to collect
  // must fall back to 0 once it ends.
  EXPECT_TRUE(eventually([] { return platform::reaper_pending() == 0; }));
}

}  // namespace
}  // namespace zelk::library
