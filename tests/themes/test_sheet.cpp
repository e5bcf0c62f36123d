/*
 * Checks how a theme's CSS text becomes the sheet sent to the page, first from bytes in memory and
 * then through the settings file and the theme folder. A sheet comes out as one :root block with
 * its accepted properties in name order, preceded by a font face if a font file is used. Pieces
 * that are not accepted are counted in ignored. Text that would be unreadable on its background
 * refuses the sheet as a whole, with an error instead of css.
 */
#include <gtest/gtest.h>

#include "base/text.hpp"
#include "platform/folders.hpp"
#include "support/temp_home.hpp"
#include "themes/files.hpp"
#include "themes/sheet.hpp"

namespace zelk::themes {
namespace {

using testing::write_file;

// These families follow whatever a theme chooses for --font, so each expected --font value ends
// with them.
constexpr const char* stack = "Satoshi,Inter,system-ui,sans-serif";

// One font file, "police.woff2", exists for the sheet; other names are missing.
std::optional<std::string> fake_font(std::string_view name) {
  // The lookup gets the file name with its capitals as written, so the upper-case spelling needs
  // its own entry here.
  if (name == "police.woff2" || name == "POLICE.WOFF2" || name == "ma police.ttf") return std::string("FONT");
  return std::nullopt;
}

std::string face(const char* type) {
  // "Rk9OVA==" is the base64 form of the four bytes "FONT" that fake_font returns.
  return std::string("@font-face{font-family:\"ZelkTheme\";src:url(\"data:") + type +
         ";base64,Rk9OVA==\");font-weight:100 900;font-display:swap}\n";
}

struct SheetCase {
  const char* what;
  std::string file;
  std::optional<std::string> css;  // nullopt: refused as unreadable
  std::uint64_t ignored;
};

// Comments go first, then the text is cut at semicolons and braces, and each piece is judged
// alone. "body{margin:0}" gives the pieces "body" and "margin:0", both ignored, which makes 2. The
// exact selector ":root" costs nothing, but ":ROOT" counts as 1.
TEST(ThemeSheet, LoadingCases) {
  const std::string font_value = std::string("\"ZelkTheme\",") + stack;
  // Where a property repeats, the last accepted value wins: a bad one adds to ignored and leaves
  // the earlier one standing, and a replaced one is not counted. The same holds for --font, so a
  // family after a font file also drops the face. A reference such as var(--gold) is kept even if
  // the sheet gives --gold no accepted value.
  const SheetCase cases[] = {
      {"empty", "", ":root{}", 0},
      {"comments only", "/* a */ /* b */", ":root{}", 0},
      {"the example", ":root {\n  --ink: #fff;\n  --bg:  var( --plum )  ;\n  color: red;\n}",
       ":root{--bg:var(--plum);--ink:#fff;}", 1},
      {"byte-order marks skipped", "\xEF\xBB\xBF\xEF\xBB\xBF--ink:#fff", ":root{--ink:#fff;}", 0},
      {"a later byte-order mark spoils its piece", "--ink:#fff;\xEF\xBB\xBF--bg:#000", ":root{--ink:#fff;}", 1},
      {"an open comment drops the rest", "--ink:#fff;/* --bg:#000; color:red", ":root{--ink:#fff;}", 0},
      {"a comment in a declaration vanishes", "--ink:/* x */#fff", ":root{--ink:#fff;}", 0},
      {"comments do not nest", "/* /* */ --ink:#fff; */", ":root{--ink:#fff;}", 1},
      {"another rule with one unknown property", "body{margin:0}", ":root{}", 2},
      {"an empty root block", ":root{}", ":root{}", 0},
      {"kept in any block or none", "a{--ink:#fff}--bg:#000;", ":root{--bg:#000;--ink:#fff;}", 1},
      {"root in capitals", ":ROOT{--ink:#fff}", ":root{--ink:#fff;}", 1},
      {"the later value wins", "--ink:#eee;--ink:#fff", ":root{--ink:#fff;}", 0},
      {"a bad later value keeps the earlier", "--ink:#fff;--ink:white", ":root{--ink:#fff;}", 1},
      {"names in byte order", "--surface-1:#000;--ink:#fff;--bg:#000", ":root{--bg:#000;--ink:#fff;--surface-1:#000;}",
       0},
      {"names are case-sensitive", "--INK:#fff", ":root{}", 1},
      {"the value keeps further colons", "--pink:a:b", ":root{}", 1},
      {"references", "--pink:var(--accent);--gold:var(--pink, #fff);--lilac:var(--gold);--red:VAR(--gold)",
       ":root{--lilac:var(--gold);}", 3},
      {"important and functions", "--pink:#fff !important;--gold:rgb(0,0,0);--green:", ":root{}", 3},
      {"lava colours", "--lava-1:#abcdef;--lava-2:#abc;--lava-3:#abcdef00;--lava-4:var(--pink)",
       ":root{--lava-1:#abcdef;}", 3},
      {"translucent accents are kept", "--violet:#7B4DFF80", ":root{--violet:#7B4DFF80;}", 0},
      {"translucent ink is unreadable", "--ink:#F7F4EBFF", std::nullopt, 0},
      {"translucent surface is unreadable", "--surface-2:#1C1F2580;color:red", std::nullopt, 1},
      {"bg just readable", "--bg:#9B9B9B", ":root{--bg:#9B9B9B;}", 0},
      {"bg just unreadable", "--bg:#9C9C9C", std::nullopt, 0},
      {"white bg", "--bg:#FFF", std::nullopt, 0},
      {"ink too close to bg", "--ink:#111;--bg:#000", std::nullopt, 0},
      {"two families", "--font: 'Open Sans' , \"DejaVu Serif\"",
       std::string(":root{--font:\"Open Sans\",\"DejaVu Serif\",") + stack + ";}", 0},
      {"eight families", "--font:a,b,c,d,e,f,g,h",
       std::string(":root{--font:\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",") + stack + ";}", 0},
      {"nine families", "--font:a,b,c,d,e,f,g,h,i", ":root{}", 1},
      {"empty families", "--font:a,;--font:a,,b;--font:;--font:''", ":root{}", 4},
      {"families with . or _", "--font:a.b;--font:a_b;--font:a\"b", ":root{}", 3},
      {"a 64-byte family", "--font:" + std::string(64, 'x'),
       ":root{--font:\"" + std::string(64, 'x') + "\"," + stack + ";}", 0},
      {"a 65-byte family", "--font:" + std::string(65, 'x'), ":root{}", 1},
      {"letters of any script", "--font:Noto Sans 日本語",
       std::string(":root{--font:\"Noto Sans 日本語\",") + stack + ";}", 0},
      {"a font file", "--font:url(police.woff2)", face("font/woff2") + ":root{--font:" + font_value + ";}", 0},
      {"quotes and capitals", "--font:url( '\"POLICE.WOFF2\"' )",
       face("font/woff2") + ":root{--font:" + font_value + ";}", 0},
      {"spaces in a file name", "--font:url(\"ma police.ttf\")", face("font/ttf") + ":root{--font:" + font_value + ";}",
       0},
      {"file names refused",
       "--font:url(police.exe);--font:url(.woff2);--font:url(a/police.woff2);--font:url(a\\police.woff2);"
       "--font:url();--font:url(missing.woff2);--font:url(police);--font:url(police.)",
       ":root{}", 8},
      {"file then family drops the face", "--font:url(police.woff2);--font:Arial",
       std::string(":root{--font:\"Arial\",") + stack + ";}", 0},
      {"family then file keeps the face", "--font:Arial;--font:url(police.woff2)",
       face("font/woff2") + ":root{--font:" + font_value + ";}", 0},
      {"a refused font changes nothing", "--font:url(police.woff2);--font:url(missing.woff2)",
       face("font/woff2") + ":root{--font:" + font_value + ";}", 1},
      {"url() is cut at ; and }", "--font:url(a;b.woff2)", ":root{}", 2},
      {"url in capitals is a family list", "--font:URL(police.woff2)", ":root{}", 1},
      {"invalid UTF-8", "--ink:#fff;--bg:\xFF#000;x\xC3", ":root{--ink:#fff;}", 2},
      {"unicode white space is trimmed", "\u3000--ink\u00A0:\u2003#fff\u3000", ":root{--ink:#fff;}", 0},
  };
  // The readability cases that set one colour are judged with built-in values for the others. For
  // --bg the border lies between #9B9B9B, accepted, and #9C9C9C, refused. Eight-digit colours
  // refuse the sheet on --ink even when the alpha is FF, yet are fine on --violet.
  for (const auto& c : cases) {
    const ThemeSheet sheet = theme_sheet_from_bytes(c.file, fake_font);
    EXPECT_FALSE(sheet.href) << c.what;
    // Ignored pieces are counted even when the sheet is refused, as in the translucent surface
    // case with its "color:red".
    EXPECT_EQ(sheet.ignored, c.ignored) << c.what;
    // This also compares presence: ":root{}" is an accepted sheet without properties, while
    // nullopt means refused.
    EXPECT_EQ(sheet.css, c.css) << c.what;
    if (c.css) {
      EXPECT_FALSE(sheet.error) << c.what;
    } else {
      EXPECT_EQ(sheet.error, std::string(ink_unreadable_text)) << c.what;
    }
  }
}

// Sizes are UTF-8 bytes, not characters. In both texts è and é take two bytes and the curly
// apostrophe three, so 85 bytes are 81 characters and 73 bytes are 69.
TEST(ThemeSheet, MessagesHaveTheirLengths) {
  EXPECT_EQ(sheet_unreadable_text.size(), 85u);
  EXPECT_EQ(ink_unreadable_text.size(), 73u);
}

TEST(ThemeSheet, ReplyKeysInOrder) {
  // Absent values are written as null, so the reply has all four keys in every state.
  EXPECT_EQ(write_json(theme_sheet_to_json(ThemeSheet{std::nullopt, ":root{}", 3, std::nullopt})),
            R"({"href":null,"css":":root{}","ignored":3,"error":null})");
}

class LoadThemeCss : public ::testing::Test {
 protected:
  // Replaces the whole settings file. The name goes into the JSON unescaped, so it must hold no
  // quote or backslash.
  void choose(const std::string& theme) {
    write_file(home.data_folder() / "zelk-launcher.json", R"({"theme":")" + theme + "\"}");
  }
  fs::path theme_folder(const std::string& name) { return home.data_folder() / "zelk-themes" / name; }
  testing::TempHome home;
};

TEST_F(LoadThemeCss, TheBuiltInThemeGivesNothing) {
  auto none = load_theme_css();  // no settings file
  ASSERT_TRUE(none);
  // The result has two levels: the outer one fails when there is no data folder, and the inner one
  // is empty when the built-in theme is in use.
  EXPECT_FALSE(*none);
  // A user folder with the built-in name must not replace the built-in theme.
  write_file(theme_folder("zelk") / "theme.css", "--ink:#fff");
  choose("zelk");
  EXPECT_FALSE(*load_theme_css());
}

TEST_F(LoadThemeCss, NameRuleAndFileProblemsGiveTheSheetMessage) {
  const ThemeSheet refused{std::nullopt, std::nullopt, 0, std::string(sheet_unreadable_text)};
  // Blanks alone would load as an empty sheet, so the one byte over the limit is the reason for
  // this refusal.
  write_file(theme_folder("big") / "theme.css", std::string(theme_sheet_limit + 1, ' '));
  // Writing a file below it turns theme.css into a folder.
  write_file(theme_folder("dir") / "theme.css" / "x", "");
  write_file(home.root() / "elsewhere" / "theme.css", "--ink:#fff");
  fs::create_directories(theme_folder("link"));
  fs::create_symlink(home.root() / "elsewhere" / "theme.css", theme_folder("link") / "theme.css");
  // One theme has a linked sheet and the other is itself a link. The sheet behind both is valid,
  // so the links alone cause the refusals.
  fs::create_directory_symlink(home.root() / "elsewhere", theme_folder("linked"));
  for (const char* name : {"missing", "big", "dir", "link", "linked"}) {
    choose(name);
    auto got = load_theme_css();
    ASSERT_TRUE(got && *got) << name;
    EXPECT_EQ(**got, refused) << name;
  }
}

TEST_F(LoadThemeCss, ASheetAtTheLimitIsReadAndZelkInCapitalsIsAUserTheme) {
  std::string sheet = "--ink:#fff;";
  // The declaration takes 11 bytes and blanks fill the rest, so the file is exactly at the limit
  // and must still be read.
  sheet += std::string(theme_sheet_limit - sheet.size(), ' ');
  write_file(theme_folder("ZELK") / "theme.css", sheet);
  choose("ZELK");
  auto got = load_theme_css();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->css, ":root{--ink:#fff;}");
}

TEST_F(LoadThemeCss, AFontFileOfTheThemeFolderIsInlined) {
  write_file(theme_folder("t") / "theme.css", "--font:url(Police.WOFF2);--pink:#f0f");
  // The length is given because the data holds a zero byte, at which a plain C string would end
  // after four bytes. All six must reach the base64 text.
  write_file(theme_folder("t") / "Police.WOFF2", std::string("wOF2\0\xFF", 6));
  write_file(theme_folder("huge") / "theme.css", "--font:url(big.ttf)");
  // A font one byte too large costs its own declaration and not the sheet: css is an empty block
  // and ignored is 1.
  write_file(theme_folder("huge") / "big.ttf", std::string(font_file_limit + 1, 'x'));
  choose("t");
  auto got = load_theme_css();
  ASSERT_TRUE(got && *got);
  // The mixed-case name is found as written, and its extension still gives the type font/woff2.
  EXPECT_EQ((*got)->css, "@font-face{font-family:\"ZelkTheme\";src:url(\"data:font/woff2;base64," +
                             text::base64_encode(std::string("wOF2\0\xFF", 6)) +
                             "\");font-weight:100 900;font-display:swap}\n:root{--font:\"ZelkTheme\"," + stack +
                             ";--pink:#f0f;}");
  choose("huge");
  got = load_theme_css();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->css, ":root{}");
  EXPECT_EQ((*got)->ignored, 1u);
}

TEST_F(LoadThemeCss, WithoutADataFolderItFails) {
  home.set_env("LOCALAPPDATA", std::nullopt);
  home.set_env("XDG_DATA_HOME", std::nullopt);
  home.set_env("HOME", std::nullopt);
  auto got = load_theme_css();
  ASSERT_FALSE(got);
  // The expected text comes from platform::data_folder itself, so load_theme_css must pass that
  // error on unchanged. The fixture's home restores the three variables afterwards.
  EXPECT_EQ(got.error(), platform::data_folder().error());
}

}  // namespace
}  // namespace zelk::themes
