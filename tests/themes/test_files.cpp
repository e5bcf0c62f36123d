/*
 * Exercises the theme files on a real disk inside a temporary home. The first tests cover reading
 * one file of a theme folder and writing text with CRLF line ends; the next pin the guide and
 * template texts. The last group runs open_themes_folder, which writes those texts, may add a
 * starter theme and then calls a function to show the folder. That function is passed in, so the
 * tests can record the call or make it fail without a file manager.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <sstream>
#include <vector>

#include "support/file_size_limit.hpp"
#include "support/temp_home.hpp"
#include "themes/files.hpp"
#include "themes/list.hpp"
#include "themes/sheet.hpp"

namespace zelk::themes {
namespace {

using testing::read_file;
using testing::write_file;

// A final line end adds no extra entry, so the result has the same size with or without one. That
// is why the guide test checks the last newline separately.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::stringstream ss{std::string(text)};
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  return lines;
}

class ThemeFileReader : public ::testing::Test {
 protected:
  testing::TempHome home;
  fs::path theme = home.root() / "zelk-themes" / "t";
};

TEST_F(ThemeFileReader, ReadsUpToTheLimitAndNotOneByteMore) {
  struct Case {
    std::size_t size;
    std::uint64_t limit;
    bool read;
  };
  // The limit itself is still accepted and one byte more is refused. The empty file must give an
  // empty string, not a missing value.
  for (const Case& c :
       {Case{theme_sheet_limit, theme_sheet_limit, true}, Case{theme_sheet_limit + 1, theme_sheet_limit, false},
        Case{font_file_limit, font_file_limit, true}, Case{font_file_limit + 1, font_file_limit, false},
        Case{0, theme_sheet_limit, true}}) {
    const std::string bytes(c.size, 'x');
    // Each pass reuses the same path. write_file truncates, so the last case really is empty
    // although a larger file stood there before.
    write_file(theme / "f", bytes);
    auto got = read_theme_file(theme, "f", c.limit);
    ASSERT_EQ(got.has_value(), c.read) << c.size;
    if (got) {
      EXPECT_EQ(*got, bytes);
    }
  }
}

TEST_F(ThemeFileReader, RefusesLinksFoldersAndMissingFiles) {
  write_file(home.root() / "elsewhere" / "theme.css", ":root{}");
  write_file(theme / "real.css", ":root{}");
  // The targets of the links are readable files, so a refusal below comes from the link and not
  // from a missing file.
  fs::create_symlink(home.root() / "elsewhere" / "theme.css", theme / "link.css");
  fs::create_directory(theme / "theme.css");
  fs::create_directory_symlink(home.root() / "elsewhere", home.root() / "zelk-themes" / "linked");
  // A hard link is an ordinary name for the same file, so it is read like any other.
  fs::create_hard_link(theme / "real.css", theme / "hard.css");
  EXPECT_TRUE(read_theme_file(theme, "real.css", 100));
  EXPECT_EQ(read_theme_file(theme, "hard.css", 100), ":root{}");
  EXPECT_FALSE(read_theme_file(theme, "link.css", 100));
  EXPECT_FALSE(read_theme_file(theme, "theme.css", 100));
  EXPECT_FALSE(read_theme_file(theme, "missing.css", 100));
  // Here the theme folder itself is the link, and the file behind it is regular. It is refused all
  // the same.
  EXPECT_FALSE(read_theme_file(home.root() / "zelk-themes" / "linked", "theme.css", 100));
  // A file in the place of the theme folder gives no result instead of an error.
  EXPECT_FALSE(read_theme_file(theme / "real.css", "x", 100));
  EXPECT_FALSE(read_theme_file(home.root() / "none", "theme.css", 100));
  // A link above the theme folder is followed as usual.
  fs::create_directory_symlink(home.root() / "zelk-themes", home.root() / "themes-link");
  EXPECT_TRUE(read_theme_file(home.root() / "themes-link" / "t", "real.css", 100));
}

TEST_F(ThemeFileReader, AFifoIsRefusedWithoutBlocking) {
  fs::create_directories(theme);
  ASSERT_EQ(::mkfifo((theme / "theme.css").c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, and none comes here. The read
  // runs on another thread so that this one can notice the stall after twenty seconds.
  auto result = std::async(std::launch::async, [&] { return read_theme_file(theme, "theme.css", theme_sheet_limit); });
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the reader waits for a writer";
  EXPECT_FALSE(result.get());
}

TEST_F(ThemeFileReader, NamesThatAreNotOneComponentAreRefused) {
  // This file makes "../t/a" lead to something that exists, so its refusal must come from the form
  // of the name.
  write_file(theme / "a", "x");
  for (const char* name : {"", ".", "..", "../t/a", "/etc/passwd"})
    EXPECT_FALSE(read_theme_file(theme, name, 100)) << name;
}

TEST(WriteTextCrlf, LineEnds) {
  testing::TempHome home;
  struct Case {
    std::string given, written;
  };
  // A line feed gains a carriage return unless one already stands before it; a lone carriage
  // return is left alone. In "a\n\r\n" the first line end grows and the second stays, which gives
  // "a\r\n\r\n".
  for (const Case& c :
       {Case{"a\nb", "a\r\nb"}, Case{"a\r\nb", "a\r\nb"}, Case{"a\rb", "a\rb"}, Case{"a\r\r\nb", "a\r\r\nb"},
        Case{"a\n\r\n", "a\r\n\r\n"}, Case{"a", "a"}, Case{"", ""}, Case{"é\n", "é\r\n"}}) {
    const auto file = home.root() / "f.txt";
    ASSERT_TRUE(write_text_crlf(file, c.given));
    EXPECT_EQ(read_file(file), c.written);
  }
}

TEST(WriteTextCrlf, FailuresGiveTheSystemText) {
  testing::TempHome home;
  auto missing = write_text_crlf(home.root() / "no-folder" / "f.txt", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // Ten bytes do not fit under a limit of four, so the write fails after the file could be opened.
  // The test asks for the form of the message and leaves the error number open.
  auto full = testing::with_file_size_limit(4, [&] { return write_text_crlf(home.root() / "big.txt", "0123456789"); });
  ASSERT_FALSE(full);
  EXPECT_NE(full.error().find("(os error "), std::string::npos) << full.error();
}

TEST(GuideFiles, TheGuideHasItsTwentyThreeLines) {
  const auto lines = lines_of(guide_text());
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_TRUE(guide_text().ends_with("\n"));
  EXPECT_EQ(lines[0], "Thèmes de Zelk / Zelk themes");
  EXPECT_EQ(lines[5], "1. Ouvre le dossier « mon-theme », puis son fichier theme.css avec un éditeur de texte.");
  EXPECT_EQ(lines[16], "1. Open the folder \"mon-theme\", then its theme.css file with a text editor.");
  EXPECT_EQ(lines[22], "Zelk rewrites MODELE.css and this file: do not work in them.");
  // The indexes count from zero, so 1 is the second line of the guide.
  for (int empty : {1, 4, 8, 12, 15, 19}) EXPECT_EQ(lines[empty], "") << empty;
  EXPECT_EQ(guide_text().find("Windows"), std::string_view::npos);
  EXPECT_EQ(guide_text().find("Bloc-notes"), std::string_view::npos);
}

TEST(GuideFiles, TheTemplateHasItsSeventyOneLinesAndLoadsCleanly) {
  const auto lines = lines_of(template_text());
  ASSERT_EQ(lines.size(), 71u);
  EXPECT_EQ(lines[7], ":root{");
  EXPECT_EQ(lines[70], "}");
  EXPECT_EQ(lines[15], "  --bg:#0E1014;          /* fenêtre / window */");
  EXPECT_EQ(lines[16].find("/*"), 25u);  // the 26th column
  EXPECT_EQ(lines[68], "     --font:DejaVu Sans;");
  EXPECT_TRUE(lines[69].ends_with(" */"));
  int properties = 0;
  // Two spaces and then the dashes mark a live property. The --font line has five spaces and is
  // not counted among the 41.
  for (const auto& l : lines)
    if (l.starts_with("  --")) ++properties;
  EXPECT_EQ(properties, 41);
  EXPECT_EQ(template_text().find("Windows"), std::string_view::npos);
  EXPECT_EQ(template_text().find("Segoe"), std::string_view::npos);
  // The starter theme made from it is accepted whole, and --font stays a comment.
  auto sheet = theme_sheet_from_bytes(template_text(), [](std::string_view) { return std::nullopt; });
  EXPECT_EQ(sheet.ignored, 0u);
  ASSERT_TRUE(sheet.css);
  EXPECT_EQ(sheet.css->find("--font"), std::string::npos);
  EXPECT_NE(sheet.css->find("--tab-home:#FF9A4D;"), std::string::npos);
}

class OpenThemes : public ::testing::Test {
 protected:
  Status open() {
    // Stands in for the file manager: it notes the folder it was given, then succeeds or fails as
    // the test has chosen.
    return open_themes_folder(home.data_folder(), [this](const fs::path& f) -> Status {
      shown.push_back(f);
      if (refuse) return fail("No application is registered as handling this file");
      return {};
    });
  }
  fs::path themes() const { return home.data_folder() / "zelk-themes"; }
  testing::TempHome home;
  std::vector<fs::path> shown;
  bool refuse = false;
};

TEST_F(OpenThemes, MakesTheFolderItsGuidesAndTheStarterThenShowsIt) {
  ASSERT_TRUE(open());
  // Comparing the whole list also proves that the folder was shown exactly once.
  EXPECT_EQ(shown, std::vector<fs::path>{themes()});
  const std::string guide = read_file(themes() / "LISEZ-MOI.txt");
  EXPECT_TRUE(guide.starts_with("Thèmes de Zelk / Zelk themes\r\n\r\nFR\r\n"));
  EXPECT_TRUE(guide.ends_with("do not work in them.\r\n"));
  // Blank lines end in CRLF too, so two line feeds in a row would mean that one was written
  // without its carriage return.
  EXPECT_EQ(guide.find("\n\n"), std::string::npos);
  const std::string model = read_file(themes() / "MODELE.css");
  EXPECT_TRUE(model.starts_with("/* Th\xC3\xA8me de Zelk"));  // UTF-8, no byte-order mark
  // The starter is a byte-for-byte copy of the template as written, CRLF included.
  EXPECT_EQ(read_file(themes() / "mon-theme" / "theme.css"), model);
  EXPECT_EQ(list_themes(home.data_folder()), std::vector<std::string>{"mon-theme"});
}

TEST_F(OpenThemes, GuidesAreRewrittenButTheStarterOnlyOnce) {
  ASSERT_TRUE(open());
  write_file(themes() / "MODELE.css", "changed");
  write_file(themes() / "mon-theme" / "theme.css", "mine");
  // The second call must restore the template but leave the user's own sheet as it is.
  ASSERT_TRUE(open());
  EXPECT_NE(read_file(themes() / "MODELE.css"), "changed");
  EXPECT_EQ(read_file(themes() / "mon-theme" / "theme.css"), "mine");
  // Emptied but kept: no theme listed, yet something stands at the name.
  fs::remove(themes() / "mon-theme" / "theme.css");
  ASSERT_TRUE(open());
  EXPECT_FALSE(fs::exists(themes() / "mon-theme" / "theme.css"));
}

TEST_F(OpenThemes, WhatBlocksTheStarter) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool starter;
  };
  // The starter is made when no theme is listed and nothing at all stands at the name mon-theme. A
  // folder without theme.css is no theme, so it does not block. A dangling link does, although a
  // check that follows links would report nothing there.
  const Case cases[] = {
      {"a theme bleu", [](const fs::path& t) { write_file(t / "bleu" / "theme.css", ""); }, false},
      {"a folder without theme.css", [](const fs::path& t) { fs::create_directories(t / "vide"); }, true},
      {"a file named mon-theme", [](const fs::path& t) { write_file(t / "mon-theme", "x"); }, false},
      {"a dangling link named mon-theme", [](const fs::path& t) { fs::create_symlink(t / "nowhere", t / "mon-theme"); },
       false},
  };
  for (const auto& c : cases) {
    // This home is nested in the fixture's. When it ends with the pass, it puts the fixture's
    // variables back.
    testing::TempHome fresh;
    const auto t = fresh.data_folder() / "zelk-themes";
    fs::create_directories(t);
    c.make(t);
    auto done = open_themes_folder(fresh.data_folder(), [](const fs::path&) -> Status { return {}; });
    EXPECT_TRUE(done) << c.what << ": " << done.error();
    EXPECT_EQ(fs::is_regular_file(t / "mon-theme" / "theme.css"), c.starter) << c.what;
  }
}

TEST_F(OpenThemes, AFileManagerThatFailsIsToldAfterTheFilesAreMade) {
  refuse = true;
  auto done = open();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(),
            "Le dossier des thèmes ne s’est pas ouvert : No application is registered as handling this file");
  // The files are written before the folder is shown, so they remain when showing it fails.
  EXPECT_TRUE(fs::exists(themes() / "LISEZ-MOI.txt"));
  EXPECT_TRUE(fs::exists(themes() / "mon-theme" / "theme.css"));
}

TEST_F(OpenThemes, AFolderThatCannotBeMadeGivesTheSystemText) {
  // With a plain file in its place, nothing can be created below the data folder. The call stops
  // there with the system's text and never reaches the show function.
  write_file(home.data_folder(), "a file where the data folder should be");
  auto done = open();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Not a directory (os error 20)");
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace zelk::themes
