/*
 * Follows a LibraryCopy over a library file in a temporary home, with version() telling whether
 * games() read the file again. An unchanged or absent file leaves the version as it was, while a
 * saved, removed or damaged one has to show in the next games().
 */
#include "playtime/library_copy.hpp"

#include <gtest/gtest.h>

#include "playtime/fakes.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace zelk;
namespace fs = std::filesystem;

TEST(LibraryCopy, ReadsAgainOnlyWhenTheFileChanges) {
  zelk::testing::TempHome home;
  playtime::LibraryCopy copy(home.data_folder());
  EXPECT_TRUE(copy.games().empty());  // no file yet
  const std::uint64_t none = copy.version();
  EXPECT_TRUE(copy.games().empty());
  EXPECT_EQ(copy.version(), none);

  const std::vector<library::Game> one = {zelk::testing::game("a", "A", "/g/a")};
  ASSERT_TRUE(library::save_library(home.data_folder(), one));
  EXPECT_EQ(copy.games(), one);
  const std::uint64_t read = copy.version();
  EXPECT_EQ(copy.games(), one);
  EXPECT_EQ(copy.version(), read);

  // Every save is another file, even with the same size and within one clock tick.
  const std::vector<library::Game> other = {zelk::testing::game("b", "B", "/g/b")};
  ASSERT_TRUE(library::save_library(home.data_folder(), other));
  EXPECT_EQ(copy.games(), other);

  // Removal counts as a change too: the copy must drop the games it held, not go on serving them.
  fs::remove(library::library_path(home.data_folder()));
  EXPECT_TRUE(copy.games().empty());
}

TEST(LibraryCopy, AFileThatGaveNoGameIsReadAgain) {
  zelk::testing::TempHome home;
  zelk::testing::write_file(library::library_path(home.data_folder()), "{ damaged");
  playtime::LibraryCopy copy(home.data_folder());
  EXPECT_TRUE(copy.games().empty());
  // Taken after the first games(), so that the second call alone can account for the rise.
  const std::uint64_t first = copy.version();
  EXPECT_TRUE(copy.games().empty());
  EXPECT_GT(copy.version(), first);
}

}  // namespace
