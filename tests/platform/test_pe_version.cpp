/*
 * Checks the reading of product names from a Windows program's version resource, from whole files
 * down to single blocks. version_names takes a path; version_info_of_file and
 * version_info_of_bytes give the version block, in which first_translation, version_query and
 * version_string then look things up. The input is a fixture program or a VersionSpec or
 * VersionBlock tree encoded to bytes, and wrapped into a program image where a whole file is
 * needed. A string is reached through the first translation, which names the table to read.
 */
#include "platform/pe_version.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/pe_writer.hpp"
#include "support/temp_home.hpp"

namespace zelk::platform {
namespace {

using testing::VersionBlock;
using testing::VersionSpec;

const std::filesystem::path fixtures = std::filesystem::path(ZELK_SOURCE_DIR) / "tests/fixtures/pe";

// version_names wants a path, so the bytes go through a real file. The TempHome lives until the
// result has been made, so the file is still there while it is read.
std::vector<std::string> names_of_bytes(const std::string& pe) {
  testing::TempHome home;
  auto path = home.root() / "x.exe";
  testing::write_file(path, pe);
  return version_names(path);
}

TEST(PeVersion, RealProgramsBuiltWithMingw) {
  for (const char* arch : {"x86_64", "i686"}) {
    SCOPED_TRACE(arch);
    EXPECT_EQ(version_names(fixtures / ("game-" + std::string(arch) + ".exe")),
              (std::vector<std::string>{"Hollow Realms", "Hollow Realms Launcher"}));
    // The first translation's table only; an empty description is dropped.
    EXPECT_EQ(version_names(fixtures / ("french-" + std::string(arch) + ".exe")),
              (std::vector<std::string>{"Légende des Étoiles"}));
    EXPECT_TRUE(version_names(fixtures / ("notrans-" + std::string(arch) + ".exe")).empty());
    EXPECT_TRUE(version_names(fixtures / ("plain-" + std::string(arch) + ".exe")).empty());
  }
  auto info = version_info_of_file(fixtures / "game-x86_64.exe");
  ASSERT_TRUE(info);
  // 1200 is 0x04b0, so this pair names the table 040904B0 that the query below spells out.
  EXPECT_EQ(first_translation(*info), (std::pair<std::uint16_t, std::uint16_t>{0x0409, 1200}));
  auto company = version_query(*info, "\\StringFileInfo\\040904B0\\companyname");
  ASSERT_TRUE(company);
  EXPECT_TRUE(company->text);
  EXPECT_EQ(company->length, 14u);  // "Lantern Works" and its NUL
}

TEST(PeVersion, WrittenResourcesInBothFormats) {
  VersionSpec spec;
  spec.tables = {{"040c04e4", {{"ProductName", u"Jeu\0\0"}, {"FileDescription", u" \u00c9diteur "}}}};
  spec.translations = {{0x040c, 0x04e4}};
  for (bool plus : {true, false}) {
    // The product name comes before the description, and the spaces around the description are
    // gone.
    EXPECT_EQ(names_of_bytes(testing::pe_with_version(testing::version_info(spec), plus)),
              (std::vector<std::string>{"Jeu", "Éditeur"}));
  }
}

TEST(PeVersion, StringRules) {
  VersionSpec spec;
  // 0xD800 is a high surrogate with no partner, which must come out as U+FFFD, the bytes EF BF BD
  // in UTF-8. The literal is split because the hex escape would otherwise take the B as one more
  // digit.
  spec.tables = {{"04090000",
                  {{"ProductName", std::u16string(u"A\xD800"
                                                  u"B")},
                   {"FileDescription", u"   "}}}};
  spec.translations = {{0x0409, 0}};
  const std::string info = testing::version_info(spec);
  EXPECT_EQ(version_string(info, "ProductName"),
            "A\xEF\xBF\xBD"
            "B");
  // A value of spaces alone is trimmed to an empty string but still counts as present; a name that
  // is not in the table gives nullopt.
  EXPECT_EQ(version_string(info, "FileDescription"), "");
  EXPECT_EQ(version_string(info, "Missing"), std::nullopt);

  // The reported character count decides how much of the value is read.
  VersionBlock cut = VersionBlock::string("ProductName", u"Longer name");
  // Eleven characters are stored but six are declared, so "Longer" is what remains.
  cut.value_length = 6;
  VersionBlock root = VersionBlock::binary("VS_VERSION_INFO", std::string(52, '\0'));
  // The translation is two little-endian words: 09 04 00 00 reads as language 0x0409 and code page
  // 0, hence table 04090000. The explicit length 4 keeps the two NULs, which a plain literal would
  // lose.
  root.children = {
      VersionBlock::node("StringFileInfo", {VersionBlock::node("04090000", {cut})}),
      VersionBlock::node("VarFileInfo", {VersionBlock::binary("Translation", std::string("\x09\x04\x00\x00", 4))})};
  EXPECT_EQ(version_string(testing::encode_version_block(root), "ProductName"), "Longer");
}

// Some resource compilers (Wine's among them) write strings with the type word 0;
// their length still counts characters.
TEST(PeVersion, StringWithTypeWordZeroCountsCharacters) {
  VersionBlock name = VersionBlock::string("ProductName", u"Wine");
  name.text = false;
  VersionBlock root = VersionBlock::binary("VS_VERSION_INFO", std::string(52, '\0'));
  root.children = {
      VersionBlock::node("StringFileInfo", {VersionBlock::node("040904e4", {name}, false)}, false),
      VersionBlock::node("VarFileInfo", {VersionBlock::binary("Translation", std::string("\x09\x04\xe4\x04", 4))},
                         false)};
  const std::string info = testing::encode_version_block(root);
  EXPECT_EQ(version_string(info, "ProductName"), "Wine");
  auto v = version_query(info, "\\StringFileInfo\\040904e4\\ProductName");
  ASSERT_TRUE(v);
  // Four letters and the NUL make 5 characters, which take 10 bytes in UTF-16.
  EXPECT_EQ(v->length, 5u);
  EXPECT_EQ(v->bytes.size(), 10u);
  // Outside the string tables a binary value keeps its length in bytes.
  auto translation = version_query(info, "\\VarFileInfo\\Translation");
  ASSERT_TRUE(translation);
  EXPECT_EQ(translation->length, 4u);
}

// Builds a block with one table whose key matches its translation: language 0x040c gives the key
// 040c04b0, where 04b0 is 1200 in hex. The key's eight digits and the NUL fill the nine bytes of
// the buffer exactly.
std::string named_block(std::uint16_t language, std::u16string_view product) {
  VersionSpec spec;
  char table[9];
  std::snprintf(table, sizeof table, "%04x04b0", language);
  spec.tables = {{table, {{"ProductName", std::u16string(product)}}}};
  spec.translations = {{language, 1200}};
  return testing::version_info(spec);
}

// Wine's kernel32.dll carries Arabic first, then English and French: the entry
// read is the one Windows' loader would pick for the user's languages.
TEST(PeVersion, LanguageEntryFollowsThePreferredLanguages) {
  const std::vector<std::pair<std::uint16_t, std::string>> wine = {
      {0x0401, named_block(0x0401, u"\u0648\u0627\u064a\u0646")},
      {0x0409, named_block(0x0409, u"Wine")},
      {0x040c, named_block(0x040c, u"Wine (fr)")},
  };
  struct Case {
    std::vector<std::pair<std::uint16_t, std::string>> entries;
    const char* languages;
    const char* want;
  };
  // Each entry's product name tells which one was picked. The low ten bits of a language id are
  // the language and the rest the region, so 0x0407 and 0x0c07 are both German: de_AT matches
  // 0x0c07 exactly, while de_CH matches neither and settles for 0x0407. All the user's languages
  // are tried before US English, which is why ja_JP:fr_FR gives the French entry.
  const std::vector<Case> cases = {
      {wine, "fr_FR", "Wine (fr)"},
      {wine, "fr_CA:en_US", "Wine (fr)"},  // the language in another region
      {wine, "de_DE", "Wine"},             // then US English
      {wine, "ja_JP:fr_FR", "Wine (fr)"},
      {{{0x0401, named_block(0x0401, u"A")}, {0x0000, named_block(0x0000, u"Neutral")}}, "de_DE", "Neutral"},
      {{{0x0401, named_block(0x0401, u"A")}, {0x0c07, named_block(0x0c07, u"B")}}, "ja_JP", "A"},  // then the first
      {{{0x0407, named_block(0x0407, u"DE")}, {0x0c07, named_block(0x0c07, u"AT")}}, "de_AT", "AT"},
      {{{0x0407, named_block(0x0407, u"DE")}, {0x0c07, named_block(0x0c07, u"AT")}}, "de_CH", "DE"},
      {{{0x0804, named_block(0x0804, u"CN")}, {0x0404, named_block(0x0404, u"TW")}}, "zh-Hant-TW", "TW"},
      {{{0x0804, named_block(0x0804, u"CN")}, {0x0404, named_block(0x0404, u"TW")}}, "zh_TW", "TW"},
  };
  testing::TempHome home;
  // LANGUAGE has to be the only source. A French LANG left over from the machine would add fr-FR
  // after de_DE, and that row would no longer fall through to US English.
  home.set_env("LC_ALL", std::nullopt);
  home.set_env("LC_MESSAGES", std::nullopt);
  home.set_env("LANG", std::nullopt);
  for (const Case& c : cases) {
    home.set_env("LANGUAGE", c.languages);
    auto path = home.root() / "kernel32.dll";
    testing::write_file(path, testing::pe_with_versions(c.entries));
    EXPECT_EQ(version_names(path), (std::vector<std::string>{c.want})) << c.languages << " of " << c.entries.size();
  }
}

TEST(PeVersion, TranslationRules) {
  // The table is there, but without a translation nothing names it, and the reader does not guess.
  VersionSpec none;
  none.tables = {{"040904b0", {{"ProductName", u"Name"}}}};
  EXPECT_EQ(first_translation(testing::version_info(none)), std::nullopt);
  EXPECT_EQ(version_string(testing::version_info(none), "ProductName"), std::nullopt);

  VersionBlock root = VersionBlock::binary("VS_VERSION_INFO", std::string(52, '\0'));
  root.children = {VersionBlock::node("VarFileInfo", {VersionBlock::binary("Translation", "\x09\x04")})};
  EXPECT_EQ(first_translation(testing::encode_version_block(root)), std::nullopt);  // fewer than 4 bytes
}

TEST(PeVersion, TruncatedAndDamagedFilesGiveNothing) {
  VersionSpec spec;
  spec.tables = {{"040904b0", {{"ProductName", u"Name"}}}};
  spec.translations = {{0x0409, 1200}};
  const std::string pe = testing::pe_with_version(testing::version_info(spec));
  // The undamaged image must parse first, or the loops below would prove nothing.
  ASSERT_TRUE(version_info_of_bytes(pe));
  // Tries every shorter prefix, from no bytes to one byte short. Some may still give a block, so a
  // string is looked up in it as well and the outcome ignored.
  for (std::size_t n = 0; n < pe.size(); ++n) {
    auto info = version_info_of_bytes(std::string_view(pe).substr(0, n));
    if (info) {
      (void)version_string(*info, "ProductName");
    }
  }
  // Every single byte of the headers and the tree flipped: no crash, whatever it gives.
  for (std::size_t i = 0; i < pe.size(); ++i) {
    std::string bad = pe;
    bad[i] = static_cast<char>(bad[i] ^ 0xff);
    if (auto info = version_info_of_bytes(bad)) (void)version_string(*info, "ProductName");
  }
  EXPECT_FALSE(version_info_of_bytes("MZ"));
  EXPECT_FALSE(version_info_of_bytes(std::string(4096, '\0')));
  EXPECT_TRUE(names_of_bytes("not a program").empty());

  testing::TempHome home;
  EXPECT_TRUE(version_names(home.root()).empty());  // a folder
  EXPECT_TRUE(version_names(home.root() / "missing.exe").empty());
}

TEST(PeVersion, ResourceSectionDeclaredLongerThanTheFile) {
  // Only the few bytes on the way to the version block count, as when Windows maps
  // the file: a section whose sizes and entry count claim far more than the file
  // holds still gives its names.
  VersionSpec spec;
  spec.tables = {{"040904b0", {{"ProductName", u"Long Section"}}}};
  spec.translations = {{0x0409, 1200}};
  std::string pe = testing::pe_with_version(testing::version_info(spec));
  // Overwrites four bytes in little-endian order, as PE headers store numbers. It does not check
  // the range, so the caller must keep at + 3 inside the image.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) pe[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  // 88 is the DOS header (64), the signature (4) and the file header (20), which puts the first
  // section header at 328. These offsets follow the layout pe_with_version writes and must change
  // along with it.
  const std::size_t section = 88 + 240;  // after the PE32+ optional header
  put32(section + 8, 0x10000000u);       // virtual size
  put32(section + 16, 0x10000000u);      // size of raw data
  const std::size_t rsrc = 0x200;
  // The count of ids is a little-endian word at offset 14 of a resource directory: a0 0f is
  // 0x0fa0, or 4000.
  pe[rsrc + 14] = static_cast<char>(0xa0);  // the type directory claims 4000 ids
  pe[rsrc + 15] = 0x0f;
  EXPECT_EQ(names_of_bytes(pe), std::vector<std::string>{"Long Section"});
  EXPECT_TRUE(version_info_of_bytes(pe));
}

TEST(PeVersion, HostileBlockLengthsStayInside) {
  VersionSpec spec;
  spec.tables = {{"040904b0", {{"ProductName", u"Name"}}}};
  spec.translations = {{0x0409, 1200}};
  std::string info = testing::version_info(spec);
  // Steps by two because the lengths in a block header are 16-bit words; every word is overwritten
  // in turn, text included.
  for (std::size_t at = 0; at + 1 < info.size(); at += 2) {
    // 0 and 1 are shorter than a block's three header words, 6 is exactly their size, and 0xffff
    // is the largest length a word can claim. Nothing is asserted about the results: the lookups
    // only have to return.
    for (std::uint16_t v : {0, 1, 6, 0xffff}) {
      std::string bad = info;
      bad[at] = static_cast<char>(v & 0xff);
      bad[at + 1] = static_cast<char>(v >> 8);
      (void)version_string(bad, "ProductName");
      (void)version_query(bad, "\\");
    }
  }
}

}  // namespace
}  // namespace zelk::platform
