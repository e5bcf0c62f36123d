/*
 * Checks which environment variables decide the data and cache folders, and that the running
 * program can find its own path. The folder tests change variables through a TempHome and call the
 * lookup again, so it has to read the environment at call time. The data folder comes from
 * LOCALAPPDATA, then XDG_DATA_HOME, then HOME, and is an error when none of them holds an absolute
 * path.
 */
#include <gtest/gtest.h>

#include "platform/folders.hpp"
#include "support/temp_home.hpp"

namespace zelk::platform {
namespace {

namespace fs = std::filesystem;

TEST(DataFolder, FollowsTheMappingAndNeverCreatesTheFolder) {
  testing::TempHome home;
  EXPECT_EQ(*data_folder(), home.local_app_data() / "Zelk");
  EXPECT_FALSE(fs::exists(home.data_folder()));
  home.set_env("LOCALAPPDATA", std::nullopt);
  home.set_env("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(*data_folder(), fs::path("/xdg/data/Zelk"));
  home.set_env("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(*data_folder(), home.root() / ".local/share/Zelk");
  home.set_env("HOME", std::nullopt);
  // Stops the test if a folder comes back, because the next line reads the error of a failed
  // result.
  ASSERT_FALSE(data_folder());
  EXPECT_EQ(data_folder().error(), "LOCALAPPDATA, XDG_DATA_HOME and HOME are not set");
}

// An empty or relative value would put the data folder in the current directory.
TEST(DataFolder, EmptyOrRelativeValuesCountAsUnset) {
  testing::TempHome home;
  home.set_env("XDG_DATA_HOME", std::nullopt);
  for (const char* value : {"", "relative", "./here"}) {
    home.set_env("LOCALAPPDATA", value);
    EXPECT_EQ(*data_folder(), home.root() / ".local/share/Zelk") << '"' << value << '"';
  }
  home.set_env("LOCALAPPDATA", "");
  home.set_env("XDG_DATA_HOME", "");
  home.set_env("HOME", "relative-home");
  ASSERT_FALSE(data_folder());
  EXPECT_EQ(data_folder().error(), "LOCALAPPDATA, XDG_DATA_HOME and HOME are not set");
}

TEST(CacheFolder, FollowsXdgCacheHomeThenHome) {
  testing::TempHome home;
  home.set_env("XDG_CACHE_HOME", "/x/cache");
  EXPECT_EQ(*user_cache_folder(), fs::path("/x/cache"));
  for (const char* unset : {"", "relative"}) {
    home.set_env("XDG_CACHE_HOME", unset);
    EXPECT_EQ(*user_cache_folder(), home.root() / ".cache");
  }
  // XDG_CACHE_HOME is still "relative" from the loop, so clearing HOME leaves no source.
  home.set_env("HOME", std::nullopt);
  EXPECT_FALSE(user_cache_folder());
}

TEST(CurrentExe, IsThisProgram) {
  auto exe = current_exe();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(exe->is_absolute());
  // Tied to the name of the test binary: renaming that binary breaks this line.
  EXPECT_EQ(exe->filename(), "platform_test_folders");
}

}  // namespace
}  // namespace zelk::platform
