/*
 * Checks when the menu shortcut is made, made again or left alone, and what its entry and icons
 * contain. The decision rests on two things: whether a usable entry is present, and whether the
 * marker file names the current executable. Most tests put a shortcut, a marker or neither in
 * place, call keep_shortcut once and read both files back, since they have to agree after each
 * call.
 */
#include <gtest/gtest.h>

#include "main/shortcut.hpp"
#include "support/temp_home.hpp"

namespace zelk::app {
namespace {

namespace fs = std::filesystem;

// The members are initialised in this order, and the paths are built from home, so home must stay
// first. Only the data folder is created; the executable is never written, as the tests need no
// more than its path.
struct Places {
  testing::TempHome home;
  fs::path marker = home.data_folder() / "zelk-startmenu.txt";
  fs::path shortcut = home.root() / ".local/share/applications/Zelk.desktop";
  fs::path exe = home.root() / "Jeux/Zelk/zelk";
  Places() { fs::create_directories(home.data_folder()); }
};

// A missing shortcut is wanted whatever the marker says. One that is present is replaced only if a
// marker exists and names another path, compared exactly, so /A/zelk and /a/zelk differ.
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
  // The no-break space takes two bytes in UTF-8, C2 A0, so trimming has to go by characters and
  // not by ASCII blanks alone.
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
  // The line end is part of the searched text, so nothing may follow the closing quote.
  EXPECT_NE(entry.find("Exec=\"" + p.exe.string() + "\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Path=" + p.exe.parent_path().string() + "\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Comment=Zelk\n"), std::string::npos);
}

// An entry as one made with an icon looks.
const std::string entry_with_icon = "[Desktop Entry]\nName=Mine\nIcon = fr.zelk.launcher\n";

// No marker is written either: one naming this executable would claim the user's entry, and a
// later move would then overwrite it.
TEST(Shortcut, AUsersOwnShortcutWithoutMarkerIsLeftAlone) {
  Places p;
  testing::write_file(p.shortcut, entry_with_icon);
  keep_shortcut(p.marker, p.shortcut, p.exe);
  EXPECT_EQ(testing::read_file(p.shortcut), entry_with_icon);
  EXPECT_FALSE(fs::exists(p.marker));
}

// The marker is trimmed for the comparison only; its line end and blanks are still in the file
// afterwards.
TEST(Shortcut, AMatchingMarkerWithALineEndMeansNothingToDo) {
  Places p;
  testing::write_file(p.shortcut, entry_with_icon);
  testing::write_file(p.marker, p.exe.string() + "\n  ");
  keep_shortcut(p.marker, p.shortcut, p.exe);
  EXPECT_EQ(testing::read_file(p.shortcut), entry_with_icon);
  EXPECT_EQ(testing::read_file(p.marker), p.exe.string() + "\n  ");
}

// The entry names the logo installed in the user's icon theme, and the main
// window's class, so that the menu and the task bar show Zelk's icon.
TEST(Shortcut, TheEntryShowsTheLogoInstalledInTheIconTheme) {
  Places p;
  keep_shortcut(p.marker, p.shortcut, p.exe);
  const auto entry = testing::read_file(p.shortcut);
  EXPECT_NE(entry.find("\nIcon=fr.zelk.launcher\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nStartupWMClass=Zelk\n"), std::string::npos) << entry;
  const fs::path theme = p.home.root() / ".local/share/icons/hicolor";
  const auto svg = testing::read_file(theme / "scalable/apps/fr.zelk.launcher.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  const auto png = testing::read_file(theme / "256x256/apps/fr.zelk.launcher.png");
  // The signature fills bytes 0 to 7, the chunk's length and type 8 to 15, width and height 16 to
  // 23. Each reads 00 00 01 00, which is 256, matching the folder's name.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // IHDR: width and height, big-endian, right after the signature and chunk head.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\0\0\0\x01\0", 8));
}

// Entries made before entries had an icon, and anything without one, are made
// again so that current users get the icon too.
TEST(Shortcut, AnEntryWithoutIconCountsAsMissing) {
  // In turn: no Icon key, an empty one, one in another section only, and no section at all.
  for (const char* old : {"[Desktop Entry]\nName=Zelk\nExec=zelk\n", "[Desktop Entry]\nIcon=\n",
                          "[Other]\nIcon=zelk\n[Desktop Entry]\nName=Zelk\n", "mine"}) {
    // Fresh places for each text, so no marker exists. The entry is thus replaced because it
    // counts as missing, not because of a moved executable.
    Places p;
    testing::write_file(p.shortcut, old);
    EXPECT_FALSE(shortcut_present(p.shortcut)) << old;
    keep_shortcut(p.marker, p.shortcut, p.exe);
    EXPECT_NE(testing::read_file(p.shortcut).find("\nIcon=fr.zelk.launcher\n"), std::string::npos) << old;
    EXPECT_EQ(testing::read_file(p.marker), p.exe.string());
  }
}

TEST(Shortcut, AMovedExecutableRemakesIt) {
  Places p;
  testing::write_file(p.shortcut, entry_with_icon);
  testing::write_file(p.marker, "/old/place/zelk");
  keep_shortcut(p.marker, p.shortcut, p.exe);
  EXPECT_NE(testing::read_file(p.shortcut), entry_with_icon);
  EXPECT_EQ(testing::read_file(p.marker), p.exe.string());
}

TEST(Shortcut, ADeletedShortcutIsRemade) {
  Places p;
  keep_shortcut(p.marker, p.shortcut, p.exe);
  fs::remove(p.shortcut);
  // The marker from the first call still names this executable, so the missing file alone causes
  // the second write.
  keep_shortcut(p.marker, p.shortcut, p.exe);
  EXPECT_TRUE(fs::is_regular_file(p.shortcut));
}

// The folder cannot be replaced by a file. Without a marker, nothing claims that a shortcut was
// made.
TEST(Shortcut, AFolderInItsPlaceIsNoShortcutAndGetsNoMarker) {
  Places p;
  fs::create_directories(p.shortcut);
  keep_shortcut(p.marker, p.shortcut, p.exe);
  EXPECT_TRUE(fs::is_directory(p.shortcut));
  EXPECT_FALSE(fs::exists(p.marker));
}

// For out/release/zelk the working folder is dev/zelk, above both build folders, instead of the
// executable's own folder as in the other tests.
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
  // Called directly, not on a thread, so its return is the end being tested. The marker's folder
  // exists, which leaves the missing applications folder as the reason nothing is written.
  shortcut_thread(p.marker);
  EXPECT_FALSE(fs::exists(p.marker));
}

}  // namespace
}  // namespace zelk::app
