#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <functional>

#include "platform/file_watch.hpp"
#include "support/temp_home.hpp"

namespace zelk::platform {
namespace {

namespace fs = std::filesystem;

TEST(FolderWatch, EachKindOfChangeIsToldOnce) {
  testing::TempHome home;
  const fs::path folder = home.root() / "stats";
  testing::write_file(folder / "a.bin", "one");
  testing::write_file(folder / "b.bin", "two");
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"rewritten", [&] { testing::write_file(folder / "a.bin", "one, again"); }},
      {"created", [&] { testing::write_file(folder / "c.bin", "three"); }},
      {"renamed over", [&] { fs::rename(folder / "c.bin", folder / "a.bin"); }},
      {"removed", [&] { fs::remove(folder / "b.bin"); }},
      {"times only", [&] { fs::last_write_time(folder / "a.bin", fs::file_time_type::clock::now()); }},
  };
  FolderWatch watch;
  watch.watch(folder);
  EXPECT_TRUE(watch.take_changes()) << "nothing is known of the time before";
  EXPECT_FALSE(watch.take_changes());
  for (const auto& [what, change] : changes) {
    change();
    EXPECT_TRUE(watch.take_changes()) << what;
    EXPECT_FALSE(watch.take_changes()) << what;
  }
  // A file in a sub-folder is not an entry of this folder.
  fs::create_directories(folder / "sub");
  EXPECT_TRUE(watch.take_changes());
  testing::write_file(folder / "sub" / "x", "x");
  EXPECT_FALSE(watch.take_changes());
}

TEST(FolderWatch, FolderMissingRemovedOrReplacedStillTellsEveryChange) {
  testing::TempHome home;
  const fs::path folder = home.root() / "lists";
  FolderWatch watch;
  watch.watch(folder);
  // No folder yet: every call may be a change, until the folder exists.
  EXPECT_TRUE(watch.take_changes());
  EXPECT_TRUE(watch.take_changes());
  fs::create_directories(folder);
  EXPECT_TRUE(watch.take_changes());  // watched from here on
  EXPECT_FALSE(watch.take_changes());

  // Moved away: the watch goes back on the path, not on the moved folder.
  fs::rename(folder, home.root() / "old");
  fs::create_directories(folder);
  EXPECT_TRUE(watch.take_changes());
  testing::write_file(home.root() / "old" / "x.txt", "x");
  testing::write_file(folder / "y.txt", "y");
  EXPECT_TRUE(watch.take_changes());
  EXPECT_FALSE(watch.take_changes());
  testing::write_file(home.root() / "old" / "z.txt", "z");
  EXPECT_FALSE(watch.take_changes());

  fs::remove_all(folder);
  EXPECT_TRUE(watch.take_changes());
  testing::write_file(folder / "y.txt", "y");
  EXPECT_TRUE(watch.take_changes());
  EXPECT_FALSE(watch.take_changes());
}

// No event tells of a link in the path pointed elsewhere, or of a parent folder
// renamed: asking to watch the same path again puts the watch on what it names now.
TEST(FolderWatch, WatchingThePathAgainFollowsWhatItNamesNow) {
  testing::TempHome home;
  fs::create_directories(home.root() / "a");
  fs::create_directories(home.root() / "b");
  const fs::path link = home.root() / "stats";
  fs::create_directory_symlink("a", link);
  FolderWatch watch;
  watch.watch(link);
  EXPECT_TRUE(watch.take_changes());
  EXPECT_FALSE(watch.take_changes());

  fs::create_directory_symlink("b", home.root() / "stats.new");
  fs::rename(home.root() / "stats.new", link);
  watch.watch(link);
  EXPECT_TRUE(watch.take_changes()) << "another folder: nothing is known of it";
  EXPECT_FALSE(watch.take_changes());
  testing::write_file(home.root() / "b" / "x", "x");
  EXPECT_TRUE(watch.take_changes());
  testing::write_file(home.root() / "a" / "y", "y");
  EXPECT_FALSE(watch.take_changes()) << "the folder named before is no longer watched";

  // The same with the parent renamed and a new folder made in its place.
  const fs::path folder = home.root() / "parent" / "lists";
  fs::create_directories(folder);
  watch.watch(folder);
  EXPECT_TRUE(watch.take_changes());
  fs::rename(home.root() / "parent", home.root() / "parent.old");
  fs::create_directories(folder);
  watch.watch(folder);
  EXPECT_TRUE(watch.take_changes());
  testing::write_file(folder / "z.txt", "z");
  EXPECT_TRUE(watch.take_changes());
}

TEST(FolderWatch, AnotherFolderStartsAnew) {
  testing::TempHome home;
  fs::create_directories(home.root() / "a");
  fs::create_directories(home.root() / "b");
  FolderWatch watch;
  watch.watch(home.root() / "a");
  EXPECT_TRUE(watch.take_changes());
  EXPECT_FALSE(watch.take_changes());
  watch.watch(home.root() / "a");  // the same folder: nothing new to tell
  EXPECT_FALSE(watch.take_changes());
  testing::write_file(home.root() / "a" / "x", "x");
  watch.watch(home.root() / "b");
  EXPECT_TRUE(watch.take_changes());
  testing::write_file(home.root() / "a" / "y", "y");
  EXPECT_FALSE(watch.take_changes()) << "the old folder is no longer watched";
  FolderWatch none;
  none.watch({});
  EXPECT_TRUE(none.take_changes());
}

// Only a watched folder on a file system whose every change goes through this
// kernel is trusted to tell of all of them.
TEST(FolderWatch, OnlyAWatchedLocalFolderTellsOfEveryChange) {
  struct statfs shm {};
  if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != 0x01021994) GTEST_SKIP() << "no tmpfs at /dev/shm here";
  const fs::path local = fs::path("/dev/shm") / ("zelk-watch-" + std::to_string(::getpid()));
  fs::create_directories(local);
  FolderWatch on_tmpfs;
  on_tmpfs.watch(local);
  EXPECT_TRUE(on_tmpfs.reports_all_changes());
  fs::remove_all(local);
  (void)on_tmpfs.take_changes();
  EXPECT_FALSE(on_tmpfs.reports_all_changes()) << "its folder is gone";

  // The kernel's own views change without a word to a watch.
  FolderWatch on_proc;
  on_proc.watch("/proc/self");
  EXPECT_FALSE(on_proc.reports_all_changes());
  FolderWatch none;
  none.watch({});
  EXPECT_FALSE(none.reports_all_changes());
}

}  // namespace
}  // namespace zelk::platform
