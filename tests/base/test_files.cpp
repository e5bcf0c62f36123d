#include <gtest/gtest.h>

#include <sys/stat.h>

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
