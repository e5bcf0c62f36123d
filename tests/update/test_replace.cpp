/*
 * Runs the replacement of a program by a downloaded one on real files. replace_executable_at moves
 * the old program aside under the first name it can free, copies the download to the program's
 * path and starts it. Shell scripts play both programs, and the new one reports through a mark
 * file how it was started. The failure tests break one step each and check what is then at the
 * program's path and beside it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/errors.hpp"
#include "support/temp_home.hpp"
#include "update/replace.hpp"

namespace zelk::update {
namespace {

using testing::read_file;
using testing::write_file;

mode_t mode_of(const fs::path& p) {
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Names of the atomic writer's copies left in the folder.
int temporary_files(const fs::path& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.path().filename().string().starts_with(".zelk.tmp-");
  return n;
}

// Waits for a file the started program writes; false after 10 s.
bool wait_for_file(const fs::path& p) {
  for (int i = 0; i < 1000; ++i) {
    // The error_code forms do not throw while the file is still missing. At 10 ms a round, 1000
    // rounds make the 10 s.
    std::error_code ec;
    if (fs::exists(p, ec) && fs::file_size(p, ec) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class ReplaceExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = home.root() / "games" / "zelk";
    exe = folder / "zelk";
    // Mode 0750 differs from the download's 0600, so a test can tell which of the two the
    // installed copy took.
    write_file(exe, "#!/bin/sh\necho old\n");
    ::chmod(exe.c_str(), 0750);
    download = folder / "zelk.exe.download";
    mark = home.root() / "mark";
    home.set_env("ZELK_TEST_MARK", mark.string());
  }
  // A new program that tells where it runs, with how many arguments, and whether a
  // descriptor of ours reached it.
  void write_new(const fs::path& p) {
    // The report is written under another name and then moved, so a waiting test sees it whole or
    // not at all. The mark's path reaches the script through the environment, which the started
    // program inherits.
    write_file(p,
               "#!/bin/sh\n{ pwd; echo \"$#\"; [ -e /proc/$$/fd/47 ] && echo leaked || echo closed; } > "
               "\"$ZELK_TEST_MARK.tmp\"\n"
               "mv \"$ZELK_TEST_MARK.tmp\" \"$ZELK_TEST_MARK\"\n");
    ::chmod(p.c_str(), 0600);  // a download is not executable; the copy must be
  }

  testing::TempHome home;
  fs::path folder, exe, download, mark;
};

TEST(AsideCandidates, TwentyNamesAfterTheExecutable) {
  EXPECT_EQ(aside_candidate("/opt/z/zelk", 0), fs::path("/opt/z/zelk.old"));
  EXPECT_EQ(aside_candidate("/opt/z/zelk", 1), fs::path("/opt/z/zelk.old1"));
  EXPECT_EQ(aside_candidate("/opt/z/zelk.exe", 19), fs::path("/opt/z/zelk.exe.old19"));
}

TEST(RunningExecutable, IsThisTestProgram) {
  auto exe = running_executable();
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_EQ(exe->filename(), "update_test_replace");
}

TEST_F(ReplaceExecutable, NewProgramTakesThePathWithTheOldModeAndStarts) {
  write_new(download);
  // A descriptor without close-on-exec, as a library might leave one.
  const int fd = ::open("/dev/null", O_RDONLY);
  // dup2 leaves close-on-exec off on the new descriptor, so 47 would pass into the started program
  // unless the replacement prevents it. The script looks for that number in its own /proc entry.
  ASSERT_GE(::dup2(fd, 47), 0);
  ::close(fd);
  auto r = replace_executable_at(exe, download);
  ::close(47);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_file(exe), read_file(download));
  EXPECT_EQ(mode_of(exe), 0750u);
  EXPECT_EQ(read_file(folder / "zelk.old"), "#!/bin/sh\necho old\n");
  EXPECT_EQ(temporary_files(folder), 0);
  ASSERT_TRUE(wait_for_file(mark));
  // The three lines are the working folder, the argument count and the state of descriptor 47.
  EXPECT_EQ(read_file(mark), folder.string() + "\n0\nclosed\n");
}

TEST_F(ReplaceExecutable, RunsInTheFolderAboveOutRelease) {
  const fs::path root = home.root() / "dev" / "zelk";
  exe = root / "out" / "release" / "zelk";
  write_file(exe, "old");
  ::chmod(exe.c_str(), 0755);
  write_new(download);
  ASSERT_TRUE(replace_executable_at(exe, download));
  ASSERT_TRUE(wait_for_file(mark));
  EXPECT_EQ(read_file(mark), root.string() + "\n0\nclosed\n");
}

TEST_F(ReplaceExecutable, FreeOldNameIsDeletedAndUsedAgain) {
  write_file(folder / "zelk.old", "an earlier version");
  ::chmod((folder / "zelk.old").c_str(), 0400);
  write_new(download);
  ASSERT_TRUE(replace_executable_at(exe, download));
  EXPECT_EQ(read_file(folder / "zelk.old"), "#!/bin/sh\necho old\n");
  EXPECT_FALSE(fs::exists(folder / "zelk.old1"));
  // The started program runs on its own and writes into the temporary home, so the test waits for
  // its mark before the fixture goes away.
  ASSERT_TRUE(wait_for_file(mark));
}

TEST_F(ReplaceExecutable, NamesThatCannotBeFreedAreSkipped) {
  // Folders stand for files that are held: they are neither deleted nor free.
  fs::create_directories(folder / "zelk.old");
  fs::create_directories(folder / "zelk.old1");
  write_new(download);
  ASSERT_TRUE(replace_executable_at(exe, download));
  EXPECT_EQ(read_file(folder / "zelk.old2"), "#!/bin/sh\necho old\n");
  EXPECT_TRUE(fs::is_directory(folder / "zelk.old"));
  ASSERT_TRUE(wait_for_file(mark));
}

TEST_F(ReplaceExecutable, TheOldProgramIsKeptAsTheSameFileAndALinkInTheWayIsNotFollowed) {
  struct stat before {};
  ASSERT_EQ(::stat(exe.c_str(), &before), 0);
  // A dangling link counts as a free name; it gives way and is never written through.
  fs::create_directories(folder / "zelk.old");
  fs::create_symlink(home.root() / "victim", folder / "zelk.old1");
  write_new(download);
  ASSERT_TRUE(replace_executable_at(exe, download));
  struct stat kept {};
  // lstat looks at the entry itself, where stat would follow a link. An unchanged inode number
  // then shows that the old program was kept as the same file and not copied.
  ASSERT_EQ(::lstat((folder / "zelk.old1").c_str(), &kept), 0);
  EXPECT_TRUE(S_ISREG(kept.st_mode));
  EXPECT_EQ(kept.st_ino, before.st_ino);
  EXPECT_FALSE(fs::exists(home.root() / "victim"));
  EXPECT_EQ(read_file(exe), read_file(download));
  ASSERT_TRUE(wait_for_file(mark));
}

TEST_F(ReplaceExecutable, AllTwentyTakenTouchesNothing) {
  // Folders block the names from zelk.old to zelk.old19, so the replacement must give up before it
  // moves the program.
  for (int i = 0; i < aside_candidates; ++i) fs::create_directories(aside_candidate(exe, i));
  write_new(download);
  auto r = replace_executable_at(exe, download);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "trop d'anciennes versions de Zelk encore ouvertes : ferme-les puis recommence");
  EXPECT_EQ(read_file(exe), "#!/bin/sh\necho old\n");
  EXPECT_EQ(mode_of(exe), 0750u);
}

TEST_F(ReplaceExecutable, VanishedDownloadPutsTheOldProgramBack) {
  // The download was never written, so the copy step fails. The old program must be back with its
  // content and mode, and neither an aside name nor a partial copy may remain.
  auto r = replace_executable_at(exe, download);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "copie de la nouvelle version : " + os_error_text(ENOENT));
  EXPECT_EQ(read_file(exe), "#!/bin/sh\necho old\n");
  EXPECT_EQ(mode_of(exe), 0750u);
  EXPECT_FALSE(fs::exists(folder / "zelk.old"));
  EXPECT_EQ(temporary_files(folder), 0);
}

TEST_F(ReplaceExecutable, FailedStartLeavesNewInPlaceAndOldAside) {
  // Starting a script whose interpreter is missing fails with ENOENT although the script exists.
  // The copy has succeeded by then, and a failed start does not undo it: the new file keeps the
  // path and the old one stays aside.
  write_file(download, "#!/nonexistent/interpreter\n");
  auto r = replace_executable_at(exe, download);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "démarrage de la nouvelle version : " + os_error_text(ENOENT));
  EXPECT_EQ(read_file(exe), "#!/nonexistent/interpreter\n");
  EXPECT_EQ(read_file(folder / "zelk.old"), "#!/bin/sh\necho old\n");
}

TEST_F(ReplaceExecutable, MissingExecutableCannotBeRenamed) {
  fs::remove(exe);
  write_new(download);
  auto r = replace_executable_at(exe, download);
  ASSERT_FALSE(r);
  // The error names the renaming step, which shows that the old program is moved before the copy
  // is made. The download is not installed when there was nothing to replace.
  EXPECT_EQ(r.error(), "renommage de " + exe.string() + " : " + os_error_text(ENOENT));
  EXPECT_FALSE(fs::exists(exe));
}

}  // namespace
}  // namespace zelk::update
