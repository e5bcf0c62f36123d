#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "base/errors.hpp"
#include "base/files.hpp"
#include "support/temp_home.hpp"

namespace zelk::files {
namespace {

TEST(ReadFile, IsBoundedAndTellsWhyItFailed) {
  testing::TempHome home;
  auto f = home.root() / "f";
  testing::write_file(f, "12345");
  EXPECT_EQ(*read_file(f, 5), "12345");
  EXPECT_EQ(read_file(f, 4).error().code, EFBIG);
  auto missing = read_file(home.root() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found());
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  auto no_folder = write_file_atomic(home.root() / "none" / "a.json", "x");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "No such file or directory (os error 2)");
  // A folder in the way is not replaced.
  std::filesystem::create_directories(dir / "b");
  EXPECT_FALSE(write_file_atomic(dir / "b", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "b"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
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
  auto r = copy_file_atomic(home.root() / "source", dir / "target", 0750, [&]() -> Status {
    ++calls;
    // The whole copy sits beside the target, which still holds the old bytes.
    EXPECT_EQ(testing::read_file(dir / "target"), "old");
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
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(AtomicTemp, LeftoversOfEndedWritersGoAndAllElseStays) {
  testing::TempHome home;
  const auto root = home.root() / "data";
  const std::string dead = std::to_string(ended_pid());
  const std::string alive = std::to_string(::getpid());
  const std::vector<std::string> gone = {".library.json.tmp-" + dead + "-3", "a/b/.x.png.tmp-" + dead + "-0"};
  const std::vector<std::string> kept = {".library.json.tmp-" + alive + "-4",  // a save in flight
                                         "library.json", "a/b/c/d/.deep.tmp-" + dead + "-0", ".user.tmp-" + dead,
                                         "a/notes.tmp-" + dead + "-1"};
  for (const auto& name : gone) testing::write_file(root / name, "x");
  for (const auto& name : kept) testing::write_file(root / name, "x");
  // A link to a folder is not followed.
  testing::write_file(home.root() / "outside" / (".o.tmp-" + dead + "-0"), "x");
  std::filesystem::create_directory_symlink(home.root() / "outside", root / "link");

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
  for (const char* bytes : {"one", "two", "three"}) {
    testing::write_file(file, bytes);
    auto aside = set_aside(file, "store.damaged.json");
    ASSERT_TRUE(aside) << aside.error();
    names.push_back(aside->filename().string());
    EXPECT_FALSE(std::filesystem::exists(file));
  }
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
  EXPECT_TRUE(is_safe_name("my_theme-2", "_-"));
  for (const char* bad : {"", ".", "..", "a/b", "a b", "é", "a.b"}) EXPECT_FALSE(is_safe_name(bad, "_-")) << bad;
  EXPECT_TRUE(is_safe_name("a.b", "."));
  EXPECT_FALSE(is_safe_name("..", "."));
  EXPECT_EQ(path_text(std::filesystem::path("/a/caf\xE9")), "/a/caf\xEF\xBF\xBD");
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zelk::files
