/*
 * Checks which folders count as themes, in what order they are listed and how many are kept.
 * Helpers plant theme folders in a temporary home. list_themes is given that home's data folder,
 * while theme_choices takes no argument and depends on the environment set by TempHome; it also
 * puts the built-in theme first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_home.hpp"
#include "themes/files.hpp"
#include "themes/list.hpp"

namespace zelk::themes {
namespace {

using testing::write_file;
using Names = std::vector<std::string>;

class ThemeList : public ::testing::Test {
 protected:
  fs::path themes() const { return home.data_folder() / "zelk-themes"; }
  void theme(const std::string& name) { write_file(themes() / name / "theme.css", ""); }
  Names list() const { return list_themes(home.data_folder()); }
  testing::TempHome home;
};

TEST_F(ThemeList, NoFolderGivesTheBuiltInAlone) {
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(theme_choices(), Names{"zelk"});
  // A file where the folder should be counts as no themes, not as a failure.
  write_file(themes(), "a file, not a folder");
  EXPECT_EQ(theme_choices(), Names{"zelk"});
}

TEST_F(ThemeList, TheSortExample) {
  for (const char* n : {"Beta", "alpha", "_x", "-y", "9z", "dark-2", "dark", "Dark2", "dark1"}) theme(n);
  // Names compare in lower case: "_" (95) comes before "a" (97), though it would follow "A" (65).
  // A prefix comes first, and "-" (45) comes before "1" (49).
  EXPECT_EQ(list(), (Names{"-y", "9z", "_x", "alpha", "Beta", "dark", "dark-2", "dark1", "Dark2"}));
}

TEST_F(ThemeList, TheBuiltInStaysFirst) {
  theme("abc");
  EXPECT_EQ(theme_choices(), (Names{"zelk", "abc"}));
}

TEST_F(ThemeList, WhatIsNotATheme) {
  // The built-in name is reserved in this exact spelling, so "Zelk" is still a user theme. A name
  // of 64 bytes passes and one of 65 does not.
  for (const char* n : {"zelk", "a b", "a.b", "é", "ok", "Zelk"}) theme(n);
  theme(std::string(64, 'x'));
  theme(std::string(65, 'y'));
  fs::create_directories(themes() / "empty");
  fs::create_directories(themes() / "css-is-folder" / "theme.css");
  write_file(home.root() / "elsewhere" / "theme.css", "");
  fs::create_directories(themes() / "css-is-link");
  fs::create_symlink(home.root() / "elsewhere" / "theme.css", themes() / "css-is-link" / "theme.css");
  fs::create_directory_symlink(home.root() / "elsewhere", themes() / "folder-is-link");
  write_file(themes() / "LISEZ-MOI.txt", "");
  write_file(themes() / "MODELE.css", "");
  write_file(themes() / std::string("bad\xFF") / "theme.css", "");
  EXPECT_EQ(list(), (Names{"ok", std::string(64, 'x'), "Zelk"}));
}

TEST_F(ThemeList, ALinkAboveTheThemesFolderIsFollowed) {
  write_file(home.root() / "real" / "zelk-themes" / "t" / "theme.css", "");
  fs::create_directories(home.local_app_data());
  fs::create_directory_symlink(home.root() / "real", home.data_folder());
  EXPECT_EQ(list(), Names{"t"});
}

TEST_F(ThemeList, AHundredAtMostAndSorted) {
  for (int i = 0; i < 150; ++i) theme("t" + std::to_string(1000 + i));
  const Names names = list();
  EXPECT_EQ(names.size(), 100u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  // The built-in theme does not count towards the hundred.
  EXPECT_EQ(theme_choices()->size(), 101u);
}

}  // namespace
}  // namespace zelk::themes
