/*
 * Checks what the program does to its surroundings when it starts: it refreshes the version in its
 * uninstall entry, removes old executables, makes the shortcut and tidies the data folder. The
 * uninstall tests mostly run on a registry held in memory, with one going through the user
 * registry's file, while the rest work on real files under a temporary home. Work that the start
 * functions hand to a thread is joined before its files are checked. The last test also needs a
 * second process that holds the library lock, because tidying has to wait for it.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "base/version.hpp"
#include "library/library_file.hpp"
#include "main/child_process.hpp"
#include "main/process_start.hpp"
#include "support/temp_home.hpp"

namespace zelk::app {
namespace {

using platform::MemoryRegistry;
using platform::RegType;
using platform::RegValue;

// Each unit is stored low byte first and no terminating 0 is added, so the caller decides whether
// the value ends properly: u"xy" becomes the four bytes 78 00 79 00. Half a surrogate pair goes in
// unchanged.
RegValue utf16_value(RegType type, std::u16string units) {
  RegValue v{type, {}};
  for (char16_t u : units) {
    v.data.push_back(static_cast<char>(u & 0xFF));
    v.data.push_back(static_cast<char>(u >> 8));
  }
  return v;
}

// A write needs two things: the entry's location names the executable's folder, /opt/Zelk, and the
// stored version is not exactly the current one as REG_SZ. ASCII case in the location is ignored,
// but a final slash already makes it another folder.
TEST(UninstallEntry, VersionIsKeptOnlyForTheFolderTheEntryNames) {
  struct Case {
    const char* what;
    std::optional<std::string> location;
    std::optional<RegValue> version;
    // Stands for both the expected return value and the expected number of registry writes, one or
    // none.
    bool writes;
  } cases[] = {
      {"no entry", std::nullopt, std::nullopt, false},
      {"same folder, no version", "/opt/Zelk", std::nullopt, true},
      {"same folder, older version", "/opt/Zelk", platform::reg_sz("0.19.13"), true},
      {"same folder, current version", "/opt/Zelk", platform::reg_sz("0.19.14"), false},
      {"version with a trailing space", "/opt/Zelk", platform::reg_sz("0.19.14 "), true},
      {"version stored as REG_EXPAND_SZ", "/opt/Zelk", utf16_value(RegType::expand_sz, u"0.19.14"), true},
      {"ASCII case differs", "/OPT/zelk", platform::reg_sz("1.0"), true},
      {"final slash", "/opt/Zelk/", std::nullopt, false},
      {"other folder", "/opt/Other", std::nullopt, false},
      {"empty location", "", std::nullopt, false},
  };
  for (const auto& c : cases) {
    MemoryRegistry reg;
    if (c.location) {
      ASSERT_TRUE(reg.set_sz(uninstall_key, "InstallLocation", *c.location));
    }
    if (c.version) {
      ASSERT_TRUE(reg.set(uninstall_key, "DisplayVersion", *c.version));
    }
    // The count is taken after the entry is set up, so that only writes made by
    // keep_uninstall_version enter the difference.
    const auto writes_before = reg.writes();
    EXPECT_EQ(keep_uninstall_version(reg, std::filesystem::path("/opt/Zelk/zelk")), c.writes) << c.what;
    EXPECT_EQ(reg.writes() - writes_before, c.writes ? 1u : 0u) << c.what;
    if (!c.writes) continue;
    auto v = reg.get(uninstall_key, "DisplayVersion");
    ASSERT_TRUE(v) << c.what;
    // This also covers the row that began as REG_EXPAND_SZ: the value is replaced with its type,
    // not just its text.
    EXPECT_EQ(v->type, RegType::sz) << c.what;
    // Seven characters and the terminating 0, two bytes each.
    EXPECT_EQ(v->data.size(), 16u) << c.what;
    // The rows with 0.19.14 and the 16 bytes above depend on program_version. A new version has to
    // be carried into the table, and one of another length changes the size: six characters would
    // take 14 bytes.
    EXPECT_EQ(read_uninstall_value(reg, "DisplayVersion"), std::string(program_version)) << c.what;
  }
}

// Only ASCII letters are folded: É against é refuses the folder, JEUX against jeux does not. The
// refused call comes first and leaves no version behind, so the second still has one to write.
TEST(UninstallEntry, NonAsciiLettersMustMatchExactly) {
  MemoryRegistry reg;
  ASSERT_TRUE(reg.set_sz(uninstall_key, "InstallLocation", "/jeux/Élan"));
  EXPECT_FALSE(keep_uninstall_version(reg, std::filesystem::path("/jeux/élan/zelk")));
  EXPECT_TRUE(keep_uninstall_version(reg, std::filesystem::path("/JEUX/Élan/zelk")));
}

// The entry has a location and no version, which would call for a write if the folder matched. A
// bare "zelk" has no folder part to compare, so it ends like a missing path.
TEST(UninstallEntry, NoExecutablePathWritesNothing) {
  MemoryRegistry reg;
  ASSERT_TRUE(reg.set_sz(uninstall_key, "InstallLocation", "/opt/Zelk"));
  EXPECT_FALSE(keep_uninstall_version(reg, std::nullopt));
  EXPECT_FALSE(keep_uninstall_version(reg, std::filesystem::path("zelk")));
}

// The limit counts the terminating 0: 1023 letters and the 0 make 1024 units and are read, one
// letter more gives nothing at all instead of a cut text.
TEST(UninstallEntry, ReadingTakesOnlyStringsThatFitTheBuffer) {
  MemoryRegistry reg;
  ASSERT_TRUE(reg.set_sz(uninstall_key, "Fits", std::string(1023, 'a')));
  ASSERT_TRUE(reg.set_sz(uninstall_key, "TooLong", std::string(1024, 'a')));
  // The length is passed because the literal holds zero bytes, at which a plain C string would
  // end.
  ASSERT_TRUE(reg.set(uninstall_key, "Number", RegValue{RegType::dword, std::string("\x01\0\0\0", 4)}));
  ASSERT_TRUE(reg.set(uninstall_key, "Lone", utf16_value(RegType::sz, {u'a', 0xD800, u'b', 0})));
  ASSERT_TRUE(reg.set(uninstall_key, "Unended", utf16_value(RegType::sz, u"xy")));
  EXPECT_EQ(read_uninstall_value(reg, "Fits")->size(), 1023u);
  EXPECT_EQ(read_uninstall_value(reg, "TooLong"), std::nullopt);
  EXPECT_EQ(read_uninstall_value(reg, "Number"), std::nullopt);
  EXPECT_EQ(read_uninstall_value(reg, "Missing"), std::nullopt);
  // The value was stored as "Lone", so names are found whatever their case. The lone 0xD800 comes
  // back as U+FFFD, and the literal is split because "\xBDb" would be read as one escape.
  EXPECT_EQ(read_uninstall_value(reg, "lone"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(read_uninstall_value(reg, "Unended"), "xy");
}

TEST(UninstallEntry, TheUserRegistryIsTheFileStore) {
  testing::TempHome home;
  ASSERT_TRUE(platform::user_registry().set_sz(uninstall_key, "InstallLocation", "/x"));
  EXPECT_EQ(read_uninstall_value("InstallLocation"), "/x");
  EXPECT_TRUE(std::filesystem::exists(home.root() / ".config" / "Zelk" / "registry.json"));
}

TEST(StartChores, LeftoversThreadOnlyWhenThereAreLeftovers) {
  testing::TempHome home;
  auto dir = home.root() / "bin";
  testing::write_file(dir / "zelk", "");
  testing::write_file(dir / "zelk.old-notes.txt", "mine");
  // zelk.old-notes.txt begins like a leftover but is not one, so no thread is started for it.
  EXPECT_FALSE(start_leftovers_cleanup(dir / "zelk").has_value());
  EXPECT_FALSE(start_leftovers_cleanup(std::nullopt).has_value());

  testing::write_file(dir / "zelk.old", "");
  testing::write_file(dir / "zelk.old3", "");
  auto thread = start_leftovers_cleanup(dir / "zelk");
  ASSERT_TRUE(thread.has_value());
  // The files are removed on the thread, so the checks below mean something only after the join.
  thread->join();
  EXPECT_FALSE(std::filesystem::exists(dir / "zelk.old"));
  EXPECT_FALSE(std::filesystem::exists(dir / "zelk.old3"));
  EXPECT_TRUE(std::filesystem::exists(dir / "zelk.old-notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "zelk"));
}

TEST(StartChores, DataFolderIsMadeAndTheShortcutThreadStarted) {
  testing::TempHome home;
  auto thread = start_shortcut_chore();
  ASSERT_TRUE(thread.has_value());
  thread->join();
  EXPECT_TRUE(std::filesystem::is_directory(home.data_folder()));
  // The test binary is the running executable: the shortcut names it.
  EXPECT_TRUE(std::filesystem::is_regular_file(home.root() / ".local/share/applications/Zelk.desktop"));
  EXPECT_EQ(testing::read_file(home.data_folder() / "zelk-startmenu.txt"),
            std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST(StartChores, NoDataFolderNoShortcutThread) {
  testing::TempHome home;
  // Each of the three variables can lead to a data folder, so all of them have to go.
  home.set_env("LOCALAPPDATA", std::nullopt);
  home.set_env("XDG_DATA_HOME", std::nullopt);
  home.set_env("HOME", std::nullopt);
  EXPECT_FALSE(start_shortcut_chore().has_value());
}

TEST(StartChores, AnEmptyLocalAppDataMakesNoFolderInTheCurrentDirectory) {
  testing::TempHome home;
  home.set_env("LOCALAPPDATA", "");
  home.set_env("XDG_DATA_HOME", std::nullopt);
  auto cwd = std::filesystem::current_path();
  // A relative "Zelk" folder made from the empty variable would land here, where the check below
  // looks for it.
  std::filesystem::current_path(home.root());
  auto thread = start_shortcut_chore();
  // Restored before the first assertion, which could otherwise leave the test and the process in a
  // folder that belongs to the temporary home.
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(thread.has_value());
  thread->join();
  EXPECT_FALSE(std::filesystem::exists(home.root() / "Zelk"));
  EXPECT_TRUE(std::filesystem::is_directory(home.root() / ".local/share/Zelk"));
}

#ifdef ZELK_EXE
// Without a display the start stops with 101; the shortcut it started meanwhile
// is finished first, so no temporary file stays in the applications folder.
TEST(StartChores, AnEarlyStopLeavesNoHalfWrittenShortcut) {
  testing::TempHome home;
  home.set_env("DISPLAY", std::nullopt);
  home.set_env("WAYLAND_DISPLAY", std::nullopt);
  const fs::path applications = home.root() / ".local/share/applications";
  // Whether the stop overtakes the shortcut's writing is a matter of timing, so the start is
  // repeated. Shortcut and marker are removed each time, or later runs would find nothing to make.
  for (int run = 0; run < 5; ++run) {
    fs::remove_all(applications);
    fs::remove(home.data_folder() / "zelk-startmenu.txt");
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(ZELK_EXE), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, ZELK_EXE, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    std::vector<std::string> names;
    // With the error code a missing folder gives an empty list and a failed comparison instead of
    // an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(applications, ec)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Zelk.desktop"}) << "run " << run;
  }
}
#endif

// The pid of a process that has ended and been collected.
pid_t ended_pid() {
  pid_t pid = ::fork();
  // _exit skips the exit handlers and stream buffers that the child has copied from the test
  // process.
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(DataTidy, LeftoversGoAndWhatRunningWritersUseStays) {
  using namespace std::chrono_literals;
  testing::TempHome home;
  const fs::path data = home.data_folder();
  const fs::path lib = data / "zelk-library";
  const fs::path covers = lib / "covers";
  // The temporary names carry their writer's pid: files of the ended process are to go, those of
  // this running one are to stay.
  const std::string dead = std::to_string(ended_pid());
  const std::string alive = std::to_string(::getpid());
  testing::write_file(lib / "library.json", R"({"games":[{"id":"doom","cover":"doom.png"}]})");
  for (const fs::path& p :
       {lib / (".library.json.tmp-" + dead + "-0"), data / (".zelk-launcher.json.tmp-" + dead + "-7"),
        lib / (".library.json.tmp-" + alive + "-1"), covers / "doom.png", covers / "old-game.jpg"}) {
    testing::write_file(p, "x");
  }

  // Another process is adding a game: its cover is copied, its library not yet saved.
  testing::ChildProcess adder({ZELK_LOCK_HOLDER, "library", data.string()});
  // The lock must be held before the tidying thread starts, or it could run through before there
  // is anything to wait for.
  ASSERT_EQ(adder.line(), "held");
  testing::write_file(covers / "quake.png", "x");
  std::atomic<bool> done{false};
  std::thread tidy([&] {
    tidy_data_folder(data);
    done = true;
  });
  // Time enough for a tidy that ignores the lock to finish and be noticed. The check after it does
  // not end the test, since the thread must still be joined.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(done) << "the covers were tidied beside a writer";
  // The library has to name quake.png before the holder ends and frees the lock; the waiting tidy
  // then reads both covers as used and removes only old-game.jpg.
  testing::write_file(lib / "library.json",
                      R"({"games":[{"id":"doom","cover":"doom.png"},{"id":"quake","cover":"quake.png"}]})");
  EXPECT_EQ(adder.finish(), 0);
  tidy.join();

  EXPECT_FALSE(fs::exists(lib / (".library.json.tmp-" + dead + "-0")));
  EXPECT_FALSE(fs::exists(data / (".zelk-launcher.json.tmp-" + dead + "-7")));
  EXPECT_TRUE(fs::exists(lib / (".library.json.tmp-" + alive + "-1"))) << "a save in flight";
  EXPECT_TRUE(fs::exists(covers / "doom.png"));
  EXPECT_TRUE(fs::exists(covers / "quake.png")) << "the cover of the add in flight";
  EXPECT_FALSE(fs::exists(covers / "old-game.jpg"));
}

}  // namespace
}  // namespace zelk::app
