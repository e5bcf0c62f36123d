#include <gtest/gtest.h>

#include "main/shortcut.hpp"
#include "support/temp_home.hpp"

namespace zelk::app {
namespace {

namespace fs = std::filesystem;

struct Places {
  testing::TempHome home;
  fs::path marker = home.data_folder() / "zelk-startmenu.txt";
  fs::path shortcut = home.root() / ".local/share/applications/Zelk.desktop";
  fs::path exe = home.root() / "Jeux/Zelk/zelk";
  Places() { fs::create_directories(home.data_folder()); }
};

TEST(ShortcutDecision, FollowsThePresenceAndTheMarker) {
  EXPECT_TRUE(shortcut_wanted(false, std::nullopt, "/a/zelk"));
  EXPECT_TRUE(shortcut_wanted(false, "/a/zelk", "/a/zelk"));
  EXPECT_FALSE(shortcut_wanted(true, std::nullopt, "/a/zelk"));
  EXPECT_FALSE(shortcut_wanted(true, "/a/zelk", "/a/zelk"));
  EXPECT_TRUE(shortcut_wanted(true, "/b/zelk", "/a/zelk"));
  EXPECT_TRUE(shortcut_wanted(true, "/A/zelk", "/a/zelk"));
}

TEST(ShortcutMarker, IsTrimmedAndMustBeUtf8) {
  Places p;
  EXPECT_EQ(read_shortcut_marker(p.marker), std::nullopt);
  testing::write_file(p.marker, " \t/a/zelk\r\n\u00a0");
  EXPECT_EQ(read_shortcut_marker(p.marker), "/a/zelk");
  testing::write_file(p.marker, "/a/\xFF");
  EXPECT_EQ(read_shortcut_marker(p.marker), std::nullopt);
}

TEST(Shortcut, MadeWhenMissingAndMarkedWithTheExecutable) {
  Places p;
  keep_shortcut(p.marker, p.shortcut, p.exe);
  ASSERT_TRUE(fs::is_regular_file(p.shortcut));
  EXPECT_EQ(testing::read_file(p.marker), p.exe.string());  // no line end
  auto entry = testing::read_file(p.shortcut);
  EXPECT_NE(entry.find("Exec=\"" + p.exe.string() + "\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Path=" + p.exe.parent_path().string() + "\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Comment=Zelk\n"), std::string::npos);
}

TEST(Shortcut, AUsersOwnShortcutWithoutMarkerIsLeftAlone) {
  Places p;
  testing::write_file(p.shortcut, "mine");
  keep_shortcut(p.marker, p.shortcut, p.exe);
  EXPECT_EQ(testing::read_file(p.shortcut), "mine");
  EXPECT_FALSE(fs::exists(p.marker));
}

TEST(Shortcut, AMatchingMarkerWithALineEndMeansNothingToDo) {
  Places p;
  testing::write_file(p.shortcut, "made before");
  testing::write_file(p.marker, p.exe.string() + "\n  ");
  keep_shortcut(p.marker, p.shortcut, p.exe);
  EXPECT_EQ(testing::read_file(p.shortcut), "made before");
  EXPECT_EQ(testing::read_file(p.marker), p.exe.string() + "\n  ");
}

TEST(Shortcut, AMovedExecutableRemakesIt) {
  Places p;
  testing::write_file(p.shortcut, "made before");
  testing::write_file(p.marker, "/old/place/zelk");
  keep_shortcut(p.marker, p.shortcut, p.exe);
  EXPECT_NE(testing::read_file(p.shortcut), "made before");
  EXPECT_EQ(testing::read_file(p.marker), p.exe.string());
}

TEST(Shortcut, ADeletedShortcutIsRemade) {
  Places p;
  keep_shortcut(p.marker, p.shortcut, p.exe);
  fs::remove(p.shortcut);
  keep_shortcut(p.marker, p.shortcut, p.exe);
  EXPECT_TRUE(fs::is_regular_file(p.shortcut));
}

TEST(Shortcut, AFolderInItsPlaceIsNoShortcutAndGetsNoMarker) {
  Places p;
  fs::create_directories(p.shortcut);
  keep_shortcut(p.marker, p.shortcut, p.exe);
  EXPECT_TRUE(fs::is_directory(p.shortcut));
  EXPECT_FALSE(fs::exists(p.marker));
}

TEST(Shortcut, AReleaseFolderWorksTwoLevelsUp) {
  Places p;
  auto exe = p.home.root() / "dev/zelk/out/release/zelk";
  keep_shortcut(p.marker, p.shortcut, exe);
  auto entry = testing::read_file(p.shortcut);
  EXPECT_NE(entry.find("Path=" + (p.home.root() / "dev/zelk").string() + "\n"), std::string::npos) << entry;
}

TEST(Shortcut, ThreadEndsAtOnceWithoutAnApplicationsFolder) {
  Places p;
  p.home.set_env("XDG_DATA_HOME", std::nullopt);
  p.home.set_env("HOME", std::nullopt);
  shortcut_thread(p.marker);
  EXPECT_FALSE(fs::exists(p.marker));
}

}  // namespace
}  // namespace zelk::app
