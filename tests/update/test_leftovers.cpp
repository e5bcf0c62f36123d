/*
 * Checks how files left behind by an update are recognised by name and then deleted from the
 * program's folder. leftovers_thread lists and deletes in passes and pauses between them through a
 * Sleeper, while something it found stays in place. The tests call it directly and pass a sleeper
 * that returns at once, so the number of pauses tells how many passes were made. Real files and
 * folders in a temporary home stand for the program's folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "support/temp_home.hpp"
#include "update/leftovers.hpp"

namespace zelk::update {
namespace {

// Counts the pauses and lets a test act during one.
class StepSleeper final : public Sleeper {
 public:
  // The count goes up before the callback runs, so on_sleep receives 1 for the first pause. The
  // callback acts between two passes, on the same thread.
  void sleep_for(std::chrono::milliseconds d) override {
    ++sleeps;
    last = d;
    if (on_sleep) on_sleep(sleeps);
  }
  int sleeps = 0;
  std::chrono::milliseconds last{0};
  std::function<void(int)> on_sleep;
};

// Directory order is unspecified, so the names are sorted before they are compared.
std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(UpdatePaths, OldExePathAppendsOld) {
  EXPECT_EQ(old_exe_path("/opt/zelk/zelk"), fs::path("/opt/zelk/zelk.old"));
  EXPECT_EQ(old_exe_path("/opt/zelk/zelk.exe"), fs::path("/opt/zelk/zelk.exe.old"));
  EXPECT_EQ(old_exe_path("zelk"), fs::path("zelk.old"));
  EXPECT_EQ(old_exe_path("/"), fs::path("/.old"));
  // The suffix does not attach to "..": the path gains a component named ".old" instead, as it
  // does for the root.
  EXPECT_EQ(old_exe_path("/a/.."), fs::path("/a/../.old"));
}

TEST(UpdatePaths, ProgramFolderSkipsAReleaseBuildFolder) {
  EXPECT_EQ(program_folder("/dev/zelk/out/release/zelk"), fs::path("/dev/zelk"));
  EXPECT_EQ(program_folder("/jeux/Zelk/zelk"), fs::path("/jeux/Zelk"));
  // A release folder is skipped together with an out folder above it, so here it stays. The match
  // is case-sensitive, as the last line shows with Release.
  EXPECT_EQ(program_folder("/release/zelk"), fs::path("/release"));
  EXPECT_EQ(program_folder("/out/release/zelk"), fs::path("/"));
  EXPECT_EQ(program_folder("/zelk"), fs::path("/"));
  EXPECT_EQ(program_folder("/dev/zelk/out/Release/zelk"), fs::path("/dev/zelk/out/Release"));
}

TEST(Leftovers, OnlyTheUpdatersOwnNamesAreLeftovers) {
  // After "zelk.old" digits alone may follow, leading zeros included. A temporary copy needs a
  // number in both places after "tmp-". The name decides here, whether or not a process 42 exists.
  struct Case {
    const char* name;
    bool leftover;
  } cases[] = {
      {"zelk.old", true},
      {"zelk.old3", true},
      {"zelk.old19", true},
      {"zelk.old007", true},
      {"zelk.older", false},
      {"zelk.old.txt", false},
      {"zelk.old-notes.txt", false},
      {"zelk.old3 ", false},
      {"Zelk.old", false},
      {"zelk.download", false},
      {"zelk", false},
      {"zelk.ol", false},
      // The download and the atomic writer's copy of the program, and names near them.
      {"zelk.exe.download", true},
      {"zelk.exe.download.txt", false},
      {"Zelk.exe.download", false},
      {".zelk.tmp-42-0", true},
      {".zelk.tmp-42-17", true},
      {".zelk.tmp-42", false},
      {".zelk.tmp-x-0", false},
      {".zelk.old.tmp-42-0", false},
      {".zelkx.tmp-42-0", false},
      {".library.json.tmp-42-0", false},
      {"zelk.tmp-42-0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_leftover_name(c.name, "zelk.old"), c.leftover) << c.name;
}

TEST(Leftovers, FilesWithPrefixListsByteForByteAndAnyKindOfEntry) {
  testing::TempHome home;
  auto dir = home.root() / "bin";
  for (const char* n : {"zelk", "zelk.old", "zelk.old.txt", "Zelk.old", "zelk.download", "other"})
    testing::write_file(dir / n, "");
  fs::create_directories(dir / "zelk.old1");
  EXPECT_EQ(names(files_with_prefix(dir, "zelk.old")),
            (std::vector<std::string>{"zelk.old", "zelk.old.txt", "zelk.old1"}));
  EXPECT_EQ(names(leftover_files(dir, "zelk.old")), (std::vector<std::string>{"zelk.old", "zelk.old1"}));
  // A folder that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(files_with_prefix(home.root() / "missing", "zelk.old").empty());
}

TEST(Leftovers, OnePassDeletesThemAllAndSparesTheUsersFiles) {
  testing::TempHome home;
  auto dir = home.root() / "bin";
  for (const char* n : {"zelk", "zelk.old", "zelk.old3", "zelk.older", "zelk.old-notes.txt"})
    testing::write_file(dir / n, "x");
  // Read-only leftovers go too.
  ASSERT_EQ(::chmod((dir / "zelk.old3").c_str(), 0444), 0);
  StepSleeper sleeper;
  leftovers_thread("zelk.old", dir, sleeper);
  EXPECT_EQ(sleeper.sleeps, 0);
  EXPECT_FALSE(fs::exists(dir / "zelk.old"));
  EXPECT_FALSE(fs::exists(dir / "zelk.old3"));
  for (const char* kept : {"zelk", "zelk.older", "zelk.old-notes.txt"}) EXPECT_TRUE(fs::exists(dir / kept)) << kept;
}

TEST(Leftovers, AKilledInstallsDownloadAndPartialCopyGoButARunningOnesCopyStays) {
  testing::TempHome home;
  auto dir = home.root() / "bin";
  // The child exits at once and waitpid reaps it, so its id no longer names a process. Left
  // unreaped, it would remain as a zombie and its id would still be in use. _exit keeps the child
  // from running the test program's exit handlers.
  const std::string ended = [] {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return std::to_string(pid);
  }();
  const std::string running = std::to_string(::getpid());
  for (const std::string& n :
       std::vector<std::string>{"zelk", "zelk.exe.download", ".zelk.tmp-" + ended + "-0", ".zelk.tmp-" + running + "-1",
                                ".zelk-launcher.json.tmp-" + ended + "-0", "notes.exe.download"})
    testing::write_file(dir / n, "x");
  EXPECT_EQ(names(leftover_files(dir, "zelk.old")),
            (std::vector<std::string>{".zelk.tmp-" + ended + "-0", "zelk.exe.download"}));
  StepSleeper sleeper;
  leftovers_thread("zelk.old", dir, sleeper);
  // The running process's copy is not a leftover, so keeping it does not make the thread wait for
  // another pass.
  EXPECT_EQ(sleeper.sleeps, 0);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".zelk-launcher.json.tmp-" + ended + "-0", ".zelk.tmp-" + running + "-1",
                                            "notes.exe.download", "zelk"}));
}

TEST(Leftovers, AFolderThatCannotGoMakesTwentyPassesAndStays) {
  testing::TempHome home;
  auto dir = home.root() / "bin";
  fs::create_directories(dir / "zelk.old1");
  StepSleeper sleeper;
  leftovers_thread("zelk.old", dir, sleeper);
  // Twenty passes have 19 pauses between them and none after the last.
  EXPECT_EQ(sleeper.sleeps, 19);
  EXPECT_EQ(sleeper.last, std::chrono::milliseconds(500));
  EXPECT_TRUE(fs::is_directory(dir / "zelk.old1"));
}

TEST(Leftovers, TheFirstPassThatKeepsNothingEnds) {
  testing::TempHome home;
  auto dir = home.root() / "bin";
  // An old process that lets go of its file after two pauses.
  fs::create_directories(dir / "zelk.old");
  testing::write_file(dir / "zelk.old2", "");
  StepSleeper sleeper;
  // Pass 1 deletes zelk.old2 but keeps the folder. Pause 1 adds zelk.old5, which pass 2 deletes,
  // and pause 2 removes the folder, so pass 3 keeps nothing and the thread ends after two pauses.
  // A list taken once at the start would miss zelk.old5.
  sleeper.on_sleep = [&](int n) {
    if (n == 2) fs::remove(dir / "zelk.old");
    if (n == 1) testing::write_file(dir / "zelk.old5", "");  // appeared meanwhile
  };
  leftovers_thread("zelk.old", dir, sleeper);
  EXPECT_EQ(sleeper.sleeps, 2);
  EXPECT_FALSE(fs::exists(dir / "zelk.old2"));
  EXPECT_FALSE(fs::exists(dir / "zelk.old5"));
}

TEST(Leftovers, AFolderThatCannotBeListedEndsAtOnce) {
  StepSleeper sleeper;
  leftovers_thread("zelk.old", "/nonexistent/zelk-folder", sleeper);
  EXPECT_EQ(sleeper.sleeps, 0);
}

}  // namespace
}  // namespace zelk::update
