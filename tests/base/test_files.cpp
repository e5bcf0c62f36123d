/*
 * Exercises the file helpers on a real file system: bounded reads, atomic and in-place writes,
 * stamps, copies, cleanup of leftover temporary files and setting files aside. Tests that touch
 * the disk build their own TempHome, so they can count the entries of a folder to show that no
 * temporary file stays behind. Failures are compared by errno value or by the text made from it.
 * The size limit test and the leftover test also fork, one to confine a process-wide limit, the
 * other to obtain a pid whose process is gone.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/errors.hpp"
#include "base/files.hpp"
#include "support/temp_home.hpp"

namespace zelk::files {
namespace {

TEST(ReadFile, IsBoundedAndTellsWhyItFailed) {
  testing::TempHome home;
  auto f = home.root() / "f";
  testing::write_file(f, "12345");
  // The limit is inclusive: five bytes pass under a limit of 5, while a limit of 4 gives EFBIG
  // rather than the first four bytes.
  EXPECT_EQ(*read_file(f, 5), "12345");
  EXPECT_EQ(read_file(f, 4).error().code, EFBIG);
  auto missing = read_file(home.root() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found());
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
  // The system reports ENOTDIR for a path below a regular file, not ENOENT, and not_found() has to
  // cover both.
  EXPECT_TRUE(read_file(home.root() / "f" / "below").error().not_found());
  EXPECT_EQ(read_file(home.root()).error().code, EISDIR);
  // A FIFO with no writer would block a plain open: refused at once.
  auto fifo = home.root() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(read_file(fifo).error().code, EINVAL);
}

TEST(WriteFileAtomic, ReplacesWholeAndLeavesNothingBeside) {
  testing::TempHome home;
  auto dir = home.root() / "d";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(write_file_atomic(dir / "a.json", "first, longer content"));
  ASSERT_TRUE(write_file_atomic(dir / "a.json", "second"));
  EXPECT_EQ(testing::read_file(dir / "a.json"), "second");
  // Counts the entries of the folder: exactly one means the temporary file became a.json and was
  // not left next to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  auto no_folder = write_file_atomic(home.root() / "none" / "a.json", "x");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "No such file or directory (os error 2)");
  // A folder in the way is not replaced.
  std::filesystem::create_directories(dir / "b");
  EXPECT_FALSE(write_file_atomic(dir / "b", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "b"));
  // The two entries are a.json and the folder b, so the failed replacement also removed its
  // temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
}

TEST(WriteFileAtomic, AFailedWriteLeavesTheOldFileAndNothingBeside) {
  testing::TempHome home;
  const auto dir = home.root() / "d";
  testing::write_file(dir / "a.json", "old");
  // The file size limit stands in for a full disk, in a child: it is the whole
  // process's.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG; by default the signal would end
  // the child. The verdict travels in the exit code, because a gtest failure recorded in the child
  // would not reach the parent, and _exit keeps the child from running the rest of the test
  // program.
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 1024 bytes are allowed and 4096 are written, so the failure comes after the write has begun,
    // not when the file is opened.
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto written = write_file_atomic(dir / "a.json", std::string(4096, 'n'));
    ::_exit(!written && written.error() == os_error_text(EFBIG) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child ended by a signal has no exit code, so this must hold before WEXITSTATUS means
  // anything.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::read_file(dir / "a.json"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST(WriteFileNoFollow, WritesInPlaceAndNeverThroughALink) {
  testing::TempHome home;
  const auto dir = home.root() / "d";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(write_file_no_follow(dir / "new", "first, longer", 0600));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The second text is shorter on purpose: written over the first without truncation, the file
  // would read "second longer".
  ASSERT_TRUE(write_file_no_follow(dir / "new", "second", 0600));
  EXPECT_EQ(testing::read_file(dir / "new"), "second");

  testing::write_file(home.root() / "victim", "keep");
  std::filesystem::create_symlink(home.root() / "victim", dir / "link");
  // The error alone is not enough: the read below shows that the file behind the link was not
  // emptied or changed before the refusal.
  EXPECT_EQ(write_file_no_follow(dir / "link", "x", 0600).error(), os_error_text(ELOOP));
  EXPECT_EQ(testing::read_file(home.root() / "victim"), "keep");
}

TEST(OpenRegularFile, ARegularFileAloneAndAFinalLinkOnlyWhenFollowed) {
  testing::TempHome home;
  namespace fs = std::filesystem;
  const auto dir = home.root() / "d";
  testing::write_file(dir / "file", "12345");
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);  // no writer: a plain open would wait
  // Each row is tried twice, by full path and by name relative to an open folder, and both ways
  // must give the same result.
  struct Case {
    const char* name;
    Links links;
    int error;  // 0: opens
  } cases[] = {
      {"file", Links::follow, 0},         {"file", Links::refuse, 0},        {"link", Links::follow, 0},
      {"link", Links::refuse, ELOOP},     {"folder", Links::follow, EISDIR}, {"fifo", Links::follow, EINVAL},
      {"missing", Links::follow, ENOENT},
  };
  // The handle must outlive the loop below, which opens names relative to its descriptor.
  auto folder = open_folder(dir, Links::refuse);
  ASSERT_TRUE(folder);
  // A failing ASSERT returns from this lambda only, so the remaining cases still run. That is also
  // why the lambda must return void.
  auto check = [](const Case& c, const std::expected<PlainFile, ReadError>& opened) {
    if (c.error != 0) {
      ASSERT_FALSE(opened) << c.name;
      EXPECT_EQ(opened.error().code, c.error) << c.name;
      return;
    }
    ASSERT_TRUE(opened) << c.name;
    EXPECT_EQ(opened->stamp().size, 5u);
    EXPECT_EQ(read_open_file(*opened, 5).value(), "12345") << c.name;
  };
  for (const auto& c : cases) {
    check(c, open_regular_file(dir / c.name, c.links));
    check(c, open_regular_file_at(folder->get(), c.name, c.links));
  }
  fs::create_directory_symlink(dir, home.root() / "folder-link");
  EXPECT_TRUE(open_folder(home.root() / "folder-link", Links::follow));
  // A link is no folder when it is not followed.
  EXPECT_EQ(open_folder(home.root() / "folder-link", Links::refuse).error().code, ENOTDIR);
  EXPECT_EQ(open_folder(dir / "file", Links::follow).error().code, ENOTDIR);
}

TEST(FileStamp, ARewriteThatKeepsSizeAndModificationTimeIsStillSeen) {
  testing::TempHome home;
  const auto path = home.root() / "library.json";
  testing::write_file(path, "aaaa");
  const auto before = file_stamp(path);
  ASSERT_TRUE(before);
  std::optional<FileStamp> after;
  // The change time follows the system's coarse clock: the rewrite is made again
  // until it falls on a later tick.
  for (int i = 0; i < 200 && (!after || after->ctime_ns == before->ctime_ns); ++i) {
    // There are at most 199 pauses of 5 ms, so the loop gives up after about one second of
    // waiting.
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    testing::write_file(path, "bbbb");
    // The access time is left alone and the old modification time is put back, split into seconds
    // and nanoseconds: 5000000007 becomes 5 s and 7 ns. The call itself updates the change time,
    // which it offers no way to set.
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(before->mtime_ns / 1000000000), before->mtime_ns % 1000000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    after = file_stamp(path);
    ASSERT_TRUE(after);
  }
  EXPECT_EQ(after->size, before->size);
  EXPECT_EQ(after->mtime_ns, before->mtime_ns);
  // The same inode shows a rewrite in place. Size, modification time and inode now all match, so
  // none of them can tell the two stamps apart.
  EXPECT_EQ(after->inode, before->inode);
  EXPECT_NE(*after, *before);
  EXPECT_FALSE(file_stamp(home.root() / "missing"));
}

TEST(CopyFileAtomic, TheCopyIsWholeOnDiskBeforeItTakesTheName) {
  testing::TempHome home;
  namespace fs = std::filesystem;
  const auto dir = home.root() / "d";
  const std::string source(3u << 20, 'n');  // several reads of the copy's buffer
  testing::write_file(home.root() / "source", source);
  testing::write_file(dir / "target", "old");
  auto entries = [&] { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); };

  int calls = 0;
  // The callback is the last step before the rename: success lets the copy take the name, and an
  // error, as further down, abandons it and is returned to the caller.
  auto r = copy_file_atomic(home.root() / "source", dir / "target", 0750, [&]() -> Status {
    ++calls;
    // The whole copy sits beside the target, which still holds the old bytes.
    EXPECT_EQ(testing::read_file(dir / "target"), "old");
    // The two entries are the target and the finished copy under its temporary name.
    EXPECT_EQ(entries(), 2);
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().filename() != "target") {
        EXPECT_EQ(testing::read_file(e.path()), source);
      }
    }
    return {};
  });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(testing::read_file(dir / "target"), source);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "target").c_str(), &st), 0);
  // The mask 07777 includes the setuid, setgid and sticky bits, so the mode must be exactly 0750.
  EXPECT_EQ(st.st_mode & 07777, 0750u);  // whatever the umask
  EXPECT_EQ(entries(), 1);

  // A refusal just before the rename leaves the target and nothing beside it.
  auto refused = copy_file_atomic(home.root() / "source", dir / "other", 0644, [] { return Status(fail("not now")); });
  EXPECT_EQ(refused.error(), "not now");
  EXPECT_FALSE(fs::exists(dir / "other"));
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(copy_file_atomic(home.root() / "missing", dir / "target", 0644).error(), os_error_text(ENOENT));
  EXPECT_EQ(testing::read_file(dir / "target"), source);
  EXPECT_TRUE(sync_folder(dir));
  EXPECT_EQ(sync_folder(home.root() / "missing").error(), os_error_text(ENOENT));
}

// A name has an owner only when it reads as a dot, a file name, ".tmp-", a pid, a hyphen and a
// number. In ".a.tmp-b.tmp-77-12" the last marker counts, which gives 77. A pid of 0 or one too
// large for pid_t gives no owner.
TEST(AtomicTemp, OwnerIsReadFromTheWritersNameOnly) {
  struct Case {
    const char* name;
    std::optional<pid_t> owner;
  } cases[] = {
      {".library.json.tmp-1234-0", 1234},
      {".a.tmp-b.tmp-77-12", 77},
      {".x.tmp-1-99999", 1},
      {"library.json.tmp-1234-0", std::nullopt},  // no leading dot
      {"..tmp-1-0", std::nullopt},                // no file name
      {".a.tmp-1234", std::nullopt},
      {".a.tmp-1234-", std::nullopt},
      {".a.tmp--0", std::nullopt},
      {".a.tmp-12x-0", std::nullopt},
      {".a.tmp-0-0", std::nullopt},
      {".a.tmp-99999999999-0", std::nullopt},
      {".notes.tmp", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(atomic_temp_owner(c.name), c.owner) << c.name;
}

// The pid of a process that has ended and been collected.
pid_t ended_pid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  // Until it is collected, an ended child stays in the process table and keeps its pid, so it
  // would not yet count as gone.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(AtomicTemp, LeftoversOfEndedWritersGoAndAllElseStays) {
  testing::TempHome home;
  const auto root = home.root() / "data";
  const std::string dead = std::to_string(ended_pid());
  const std::string alive = std::to_string(::getpid());
  // One leftover lies at the root and one exactly two folders down, the deepest level that a depth
  // of 2 reaches.
  const std::vector<std::string> gone = {".library.json.tmp-" + dead + "-3", "a/b/.x.png.tmp-" + dead + "-0"};
  // Apart from the two files noted or plainly named, the reasons to stay are: four folders down is
  // too deep, ".user.tmp-" lacks the final number, and "notes.tmp-" lacks the leading dot.
  const std::vector<std::string> kept = {".library.json.tmp-" + alive + "-4",  // a save in flight
                                         "library.json", "a/b/c/d/.deep.tmp-" + dead + "-0", ".user.tmp-" + dead,
                                         "a/notes.tmp-" + dead + "-1"};
  for (const auto& name : gone) testing::write_file(root / name, "x");
  for (const auto& name : kept) testing::write_file(root / name, "x");
  // A link to a folder is not followed.
  testing::write_file(home.root() / "outside" / (".o.tmp-" + dead + "-0"), "x");
  std::filesystem::create_directory_symlink(home.root() / "outside", root / "link");

  // The result is the number of files removed; for a missing root, below, it is 0 and not an
  // error.
  EXPECT_EQ(remove_stale_temp_files(root, 2), gone.size());
  for (const auto& name : gone) EXPECT_FALSE(std::filesystem::exists(root / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(root / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(home.root() / "outside" / (".o.tmp-" + dead + "-0")));
  EXPECT_EQ(remove_stale_temp_files(home.root() / "missing", 2), 0u);
}

TEST(SetAside, NeverReplacesAnEarlierSetAside) {
  testing::TempHome home;
  const auto dir = home.root() / "d";
  const auto file = dir / "store.json";
  std::vector<std::string> names;
  // Each round creates the same file again, so from the second round on the wanted name is already
  // taken.
  for (const char* bytes : {"one", "two", "three"}) {
    testing::write_file(file, bytes);
    auto aside = set_aside(file, "store.damaged.json");
    ASSERT_TRUE(aside) << aside.error();
    names.push_back(aside->filename().string());
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  // The counter starts at 2 and goes before the extension.
  EXPECT_EQ(names, (std::vector<std::string>{"store.damaged.json", "store.damaged-2.json", "store.damaged-3.json"}));
  EXPECT_EQ(testing::read_file(dir / "store.damaged.json"), "one");
  EXPECT_EQ(testing::read_file(dir / "store.damaged-3.json"), "three");
  // A name without an extension takes the counter at its end.
  testing::write_file(dir / "x", "a");
  testing::write_file(dir / "x-bad", "old");
  EXPECT_EQ(set_aside(dir / "x", "x-bad")->filename(), "x-bad-2");
  auto missing = set_aside(dir / "missing", "m.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(Names, SafeNamesAndPathText) {
  // The second argument lists the characters allowed besides letters and digits.
  EXPECT_TRUE(is_safe_name("my_theme-2", "_-"));
  for (const char* bad : {"", ".", "..", "a/b", "a b", "é", "a.b"}) EXPECT_FALSE(is_safe_name(bad, "_-")) << bad;
  EXPECT_TRUE(is_safe_name("a.b", "."));
  // Allowing the dot does not let through a name that means the parent folder.
  EXPECT_FALSE(is_safe_name("..", "."));
  // The lone byte E9 is not valid UTF-8, so it comes out as U+FFFD, whose three bytes are EF BF
  // BD.
  EXPECT_EQ(path_text(std::filesystem::path("/a/caf\xE9")), "/a/caf\xEF\xBF\xBD");
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zelk::files
