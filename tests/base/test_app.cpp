/*
 * Checks which paths a file filter accepts and which strings pass as event names. The filter test
 * needs two real files that differ in their execute bit, and mixes them with paths that need not
 * exist, since a listed extension is enough.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/app.hpp"
#include "support/temp_home.hpp"

namespace zelk {
namespace {

TEST(FileFilter, MatchesExtensionsWithoutCaseAndProgramsByTheirExecuteBit) {
  testing::TempHome home;
  auto game = home.root() / "Jeux" / "game";
  auto data = home.root() / "Jeux" / "readme";
  testing::write_file(game, "#!/bin/sh\n");
  testing::write_file(data, "text");
  // Neither file has an extension, so the execute bit alone separates game from readme.
  ASSERT_EQ(::chmod(game.c_str(), 0750), 0);
  const AppHandle::FileFilter exe{"exe", {"exe", "sh", "AppImage", "x86_64"}, true};
  const AppHandle::FileFilter image{"png, jpg, webp, gif", {"png", "jpg", "jpeg", "webp", "gif"}, false};
  EXPECT_TRUE(file_filter_accepts(exe, "/x/Game.EXE"));
  EXPECT_TRUE(file_filter_accepts(exe, "/x/run.sh"));
  EXPECT_TRUE(file_filter_accepts(exe, "/x/Game.appimage"));
  EXPECT_TRUE(file_filter_accepts(exe, "/x/game.x86_64"));
  EXPECT_TRUE(file_filter_accepts(exe, game.string()));
  EXPECT_FALSE(file_filter_accepts(exe, data.string()));
  EXPECT_FALSE(file_filter_accepts(exe, home.root().string()));  // a folder is no program
  // The last extension of the final component decides: here it is txt, and below, the dot sits in
  // a folder name.
  EXPECT_FALSE(file_filter_accepts(exe, "/x/game.exe.txt"));
  EXPECT_FALSE(file_filter_accepts(exe, "/x.exe/game"));
  EXPECT_TRUE(file_filter_accepts(image, "/x/c.JPEG"));
  EXPECT_FALSE(file_filter_accepts(image, game.string()));
  EXPECT_FALSE(file_filter_accepts(image, "/x/png"));
}

// The four marks are hyphen, slash, colon and underscore.
TEST(EventNames, LettersDigitsAndFourMarks) {
  for (const char* ok : {"zelk-achievements", "zelk-account", "zelk-notice", "a/b:c_d"})
    EXPECT_TRUE(is_valid_event_name(ok));
  for (const char* bad : {"", "a b", "é", "a.b"}) EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

}  // namespace
}  // namespace zelk
