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
  home.set_env("LOCALAPPDATA", "");
  EXPECT_EQ(*data_folder(), fs::path("Zelk"));  // empty but set: relative, not missing
  home.set_env("LOCALAPPDATA", std::nullopt);
  home.set_env("XDG_DATA_HOME", "/xdg/data");
  EXPECT_EQ(*data_folder(), fs::path("/xdg/data/Zelk"));
  home.set_env("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(*data_folder(), home.root() / ".local/share/Zelk");
  home.set_env("HOME", std::nullopt);
  ASSERT_FALSE(data_folder());
  EXPECT_EQ(data_folder().error(), "LOCALAPPDATA is not set");
}

TEST(CurrentExe, IsThisProgram) {
  auto exe = current_exe();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_EQ(exe->filename(), "platform_test_folders");
}

}  // namespace
}  // namespace zelk::platform
