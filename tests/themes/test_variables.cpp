/*
 * Pins the theme variable table and the functions that read it, from single strings up to whole
 * themes. The early tests fix the table's layout, its exact names and the accepted spellings of
 * colours and references. The next ones fix the arithmetic, in which linear_channel handles one
 * channel, relative_luminance a whole colour and contrast_ratio a pair of luminances. The last
 * ones lay ThemeDeclarations, a map of overrides, over the table's defaults and follow references
 * until theme_is_readable can accept or refuse the result.
 */
#include <gtest/gtest.h>

#include <set>

#include "themes/variables.hpp"

namespace zelk::themes {
namespace {

// The order of the table is part of what is tested: index 0 is the font list, 1 to 58 are plain
// colours, 59 to 70 refer to other variables and 71 to 82 are the --lava- colours. An inserted
// entry shifts these bounds, so the loops must move with it.
TEST(ThemeVariables, TableShape) {
  std::set<std::string_view> names;
  for (const auto& v : theme_variables) {
    EXPECT_TRUE(v.name.starts_with("--")) << v.name;
    names.insert(v.name);
  }
  // The set drops repeats, so a duplicated name in a table of 83 entries would leave fewer than 83
  // here.
  EXPECT_EQ(names.size(), 83u);
  EXPECT_EQ(theme_variables[0].name, "--font");
  EXPECT_EQ(theme_variables[0].value, "Satoshi,Inter,system-ui,sans-serif");
  for (std::size_t i = 1; i < 59; ++i) {
    const auto& v = theme_variables[i];
    EXPECT_TRUE(is_hex_colour(v.value)) << v.name;
    EXPECT_EQ(v.value.size(), v.name == "--white" ? 4u : 7u) << v.name;
  }
  for (std::size_t i = 59; i < 71; ++i)
    EXPECT_TRUE(reference_target(theme_variables[i].value)) << theme_variables[i].name;
  EXPECT_EQ(theme_variables[59].name, "--tab-home");
  EXPECT_EQ(theme_variables[70].name, "--fps-ink");
  for (std::size_t i = 71; i < 83; ++i) {
    EXPECT_TRUE(theme_variables[i].name.starts_with("--lava-"));
    EXPECT_EQ(theme_variables[i].value.size(), 7u);
  }
}

TEST(ThemeVariables, NamesAreExact) {
  EXPECT_TRUE(is_known_variable("--ink"));
  EXPECT_TRUE(is_known_variable("--lava-spark"));
  for (const char* n : {"--Ink", "ink", "--ink ", "", "--accent", "--lava-7"}) EXPECT_FALSE(is_known_variable(n)) << n;
}

TEST(ThemeVariables, HexColourForms) {
  for (const char* yes : {"#fff", "#FFFf", "#aBc123", "#00000000"}) EXPECT_TRUE(is_hex_colour(yes)) << yes;
  // Three, four, six and eight digits are accepted above; these have none, two, five or seven, a
  // wrong digit, no "#", or space around them. The last uses full-width letters, which look like F
  // but are other characters.
  for (const char* no : {"", "#", "#12", "#12345", "#1234567", "#GGG", "FFF", " #FFF", "#FFF ", "red", "#ＦＦＦ"})
    EXPECT_FALSE(is_hex_colour(no)) << no;
}

TEST(ThemeVariables, ReferenceTargets) {
  EXPECT_EQ(reference_target("var(--white)"), "--white");
  EXPECT_EQ(reference_target("var( --white\t)"), "--white");
  EXPECT_EQ(reference_target("var(\u3000--white\u00A0)"), "--white");  // Unicode white space
  // White space may stand inside the brackets but not outside them. The name must be a known
  // variable in its exact case, and a fallback after a comma is refused.
  for (const char* no : {"var(", "var()", "VAR(--white)", "var(--white", "var(--white) ", "var(--accent)",
                         "var(--pink, #fff)", "var(--Pink)", " var(--pink)"})
    EXPECT_FALSE(reference_target(no)) << no;
}

TEST(ThemeVariables, LinearChannelBranches) {
  // The two values sit on either side of the switch from the linear part to the power curve:
  // 10/255 = 0.0392 is divided by 12.92, while 11/255 = 0.0431 goes through ((c + 0.055) /
  // 1.055)^2.4.
  EXPECT_NEAR(*linear_channel("0A0000", 0), 0.0030353, 1e-7);
  EXPECT_NEAR(*linear_channel("0B0000", 0), 0.0033465, 1e-7);
  // A short form doubles its digit, so channel 2 of "abc" is "cc". The digits come without "#",
  // and channels count from 0 to 2.
  EXPECT_DOUBLE_EQ(*linear_channel("abc", 2), *linear_channel("aabbcc", 2));
  EXPECT_FALSE(linear_channel("abcd", 0));
  EXPECT_FALSE(linear_channel("aabbccdd", 0));
  EXPECT_FALSE(linear_channel("abc", 3));
}

TEST(ThemeVariables, LuminanceFigures) {
  struct Case {
    const char* colour;
    double luminance;
  };
  for (const Case& c :
       {Case{"#F7F4EB", 0.904737}, Case{"#0E1014", 0.005145}, Case{"#15171C", 0.008561}, Case{"#1C1F25", 0.013604},
        Case{"#24272C", 0.020080}, Case{"#abc", 0.484463}, Case{"#aabbcc", 0.484463}, Case{"#FFF", 1.0},
        Case{"#fff", 1.0}, Case{"#FFFFFF", 1.0}, Case{"#000", 0.0}})
    EXPECT_NEAR(*relative_luminance(c.colour), c.luminance, 5e-7) << c.colour;
  // Forms with an alpha digit pass is_hex_colour but have no luminance, so a theme cannot use them
  // where contrast is measured.
  for (const char* none : {"#F7F4EBFF", "#FFFF", "#12345", "#GGG", "FFF", " #FFF", "", "var(--white)"})
    EXPECT_FALSE(relative_luminance(none)) << none;
}

TEST(ThemeVariables, ContrastIsSymmetricAndBounded) {
  // The ratio is (lighter + 0.05) / (darker + 0.05), so white on black gives 1.05 / 0.05 = 21
  // whichever comes first.
  EXPECT_DOUBLE_EQ(contrast_ratio(1.0, 0.0), 21.0);
  EXPECT_DOUBLE_EQ(contrast_ratio(0.0, 1.0), 21.0);
  EXPECT_DOUBLE_EQ(contrast_ratio(0.3, 0.3), 1.0);
}

TEST(ThemeVariables, DefaultsPassWithTheFourRatios) {
  const ThemeDeclarations none;
  const double ink = *theme_luminance(none, "--ink");
  const double expected[] = {17.3134, 16.3034, 15.0106, 13.6236};
  int i = 0;
  for (const char* back : {"--bg", "--surface-1", "--surface-2", "--surface-3"})
    EXPECT_NEAR(contrast_ratio(ink, *theme_luminance(none, back)), expected[i++], 5e-5) << back;
  EXPECT_TRUE(theme_is_readable(none));
}

TEST(ThemeVariables, Resolution) {
  struct Case {
    ThemeDeclarations theme;
    const char* name;
    std::optional<std::string_view> value;
  };
  // An override also reaches the variables that refer to it, as --tab-home follows --orange. A
  // cycle ends with the reference text still in hand, a reference to an unknown name gives
  // nothing, and a malformed reference is returned as plain text.
  const Case cases[] = {
      {{}, "--tab-home", "#FF9A4D"},
      {{{"--orange", "#123"}}, "--tab-home", "#123"},
      {{{"--bg", "var(--tab-home)"}}, "--bg", "#FF9A4D"},
      {{{"--bg", "var(--tab-home)"}, {"--orange", "#abcdef"}}, "--bg", "#abcdef"},
      {{{"--ink", "var(--white)"}}, "--ink", "#FFF"},
      {{{"--ink", "var(--ink)"}}, "--ink", "var(--ink)"},
      {{{"--ink", "var(--white)"}, {"--white", "var(--ink)"}}, "--ink", "var(--white)"},
      {{{"--ink", "var(--accent)"}}, "--ink", std::nullopt},
      {{}, "--accent", std::nullopt},
      {{{"--ink", "var(--white"}}, "--ink", "var(--white"},
      {{{"--ink", "var("}}, "--ink", "var("},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_theme_value(c.theme, c.name), c.value) << c.name;
}

// --ink -> v1 -> ... -> vN, each a reference, vN ending on a colour.
ThemeDeclarations chain(int references) {
  static const char* names[] = {"--violet", "--pink", "--orange", "--lilac", "--peach",
                                "--plum",   "--rose", "--gold",   "--green"};
  ThemeDeclarations d;
  std::string from = "--ink";
  // Writes all but the last reference: chain(8) makes seven here and the eighth is the link to
  // --white below. The nine names allow at most ten references.
  for (int i = 0; i + 1 < references; ++i) {
    d[from] = std::string("var(") + names[i] + ")";
    from = names[i];
  }
  d[from] = "var(--white)";
  d["--white"] = "#FFF";
  return d;
}

TEST(ThemeVariables, EightHopsAndNoMore) {
  EXPECT_EQ(resolve_theme_value(chain(8), "--ink"), "#FFF");
  EXPECT_TRUE(theme_is_readable(chain(8)));
  // After eight hops the value is still "var(--white)", which is no colour, so there is no
  // luminance and the theme counts as unreadable.
  EXPECT_FALSE(theme_luminance(chain(9), "--ink"));
  EXPECT_FALSE(theme_is_readable(chain(9)));
}

TEST(ThemeVariables, Readability) {
  struct Case {
    ThemeDeclarations theme;
    bool readable;
  };
  // The limit lies between two neighbouring greys for --bg: against the default --ink, #9B9B9B
  // gives about 2.53 and passes, #9C9C9C about 2.496 and fails. All four backgrounds count, so
  // #555 passes once the three surfaces are black, while overrides of other variables change
  // nothing.
  const Case cases[] = {
      {{{"--ink", "#666"}}, true},   // lowest ratio 2.61, against --surface-3
      {{{"--ink", "#555"}}, false},  // 2.55 on --bg, 2.41 on --surface-1
      {{{"--ink", "#555"}, {"--surface-1", "#000"}, {"--surface-2", "#000"}, {"--surface-3", "#000"}}, true},
      {{{"--ink", "#F7F4EBFF"}}, false},
      {{{"--ink", "#F7F4EB"}}, true},
      {{{"--ink", "#FFF"}, {"--bg", "#000"}}, true},
      {{{"--bg", "#9B9B9B"}}, true},
      {{{"--bg", "#9C9C9C"}}, false},
      {{{"--bg", "#FFF"}}, false},
      {{{"--surface-2", "#0000"}}, false},
      {{{"--ink", "var(--ink)"}}, false},
      {{{"--ink-faint", "#F7F4EB"}, {"--bar-bg", "#F7F4EB"}, {"--modal-bg", "#F7F4EB"}}, true},
  };
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(theme_is_readable(c.theme), c.readable) << "case " << i++;
  const ThemeDeclarations grey{{"--ink", "#666"}};
  EXPECT_NEAR(contrast_ratio(*theme_luminance(grey, "--ink"), *theme_luminance(grey, "--surface-3")), 2.61, 0.005);
  const ThemeDeclarations darker{{"--ink", "#555"}};
  EXPECT_NEAR(contrast_ratio(*theme_luminance(darker, "--ink"), *theme_luminance(darker, "--bg")), 2.55, 0.005);
  EXPECT_NEAR(contrast_ratio(*theme_luminance(darker, "--ink"), *theme_luminance(darker, "--surface-1")), 2.41, 0.005);
}

}  // namespace
}  // namespace zelk::themes
