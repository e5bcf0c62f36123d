/*
 * Feeds the binary key-value reader hand-spelled byte strings, KvWriter output and one schema
 * fixture, and checks which trees come back and which input is refused. bytes() spells out type,
 * name and payload, so malformed entries can be written; KvWriter builds well-formed trees. Most
 * tests go through read(), which yields either a whole file or nothing, while one calls the
 * section reader directly to watch its cursor.
 */
#include "steam/keyvalues.hpp"

#include <gtest/gtest.h>

#include "base/text.hpp"

#include "steam_fixtures.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace zelk::steam;
using zelk::testing::KvWriter;

std::optional<KvFile> read(std::string_view bytes) { return read_kv_file(bytes); }
// Appends byte by byte, so NUL bytes stay in the string; taking ints lets 0xFF be listed without a
// narrowing error.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

TEST(KvReader, EndMarkersAloneAreEmptyLists) {
  for (int end : {8, 11}) {
    auto r = read(bytes({end}));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
  }
  // The list ends at the first marker, so the 0xFF after it, which would fail as a type, is not
  // looked at.
  auto trailing = read(bytes({8, 0xFF, 0, 5, 1}));
  ASSERT_TRUE(trailing);
  EXPECT_TRUE(trailing->empty());
}

TEST(KvReader, CursorStopsJustAfterTheEndMarker) {
  // Type 2, name n, then the four bytes 1 0 0 0 and end marker 8 are consumed, which leaves the
  // cursor on xy.
  std::string data = bytes({2, 'n', 0, 1, 0, 0, 0, 8, 'x', 'y'});
  std::string_view cursor = data;
  KvRepairs repairs;
  auto r = read_kv_section(cursor, 0, repairs);
  ASSERT_TRUE(r);
  EXPECT_EQ(cursor, "xy");
}

TEST(KvReader, TruncatedOrGarbageDataFails) {
  const std::vector<std::string> bad = {
      "",                                       // empty
      bytes({1, 'a', 0, 'b', 0}),               // no end marker
      bytes({1, 'a', 0, 'b'}),                  // string without NUL
      bytes({1, 'a'}),                          // name without NUL
      bytes({2, 'a', 0, 1, 2, 3}),              // 32-bit number cut short
      bytes({7, 'a', 0, 1, 2, 3, 4, 5, 6, 7}),  // 64-bit number with 7 bytes
      bytes({5, 'w', 0, 'a', 0, 0, 0, 8}),      // wide string
      bytes({9, 'a', 0, 8}),                    // unassigned type
      bytes({12, 'a', 0, 8}),                   // beyond the format
      bytes({0xFF, 'a', 0, 8}),
      bytes({0, 'a', 0, 8}),  // section closed, outer list not
  };
  for (const auto& b : bad) EXPECT_FALSE(read(b)) << testing::PrintToString(b);
}

TEST(KvReader, AFailureLateInTheFileFailsTheWholeRead) {
  KvWriter w;
  w.text("good", "value").int32("n", 3);
  // bytes() must come without an end marker here, because data after a marker is ignored and the
  // read would succeed. The added type 7 entry has seven of its eight payload bytes.
  std::string data = w.bytes() + bytes({7, 'x', 0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_FALSE(read(data));
}

TEST(KvReader, NumbersAreZeroExtendedAndLittleEndian) {
  // Four 0xFF bytes give 4294967295; sign extension to 64 bits would give 0xFFFFFFFFFFFFFFFF
  // instead.
  EXPECT_EQ(read(bytes({2, 'n', 0, 0xFF, 0xFF, 0xFF, 0xFF, 8}))->at(0).value.number(), 4294967295u);
  KvWriter w;
  // The reader hands out raw bits whatever the type: 1.0f has the pattern 0x3F800000, which is
  // 1065353216, and the 64-bit -2 reads as 0xFFFFFFFFFFFFFFFE.
  w.int32("i", -1)
      .float32("f", 1.0f)
      .pointer("p", 7)
      .color("c", 0x11223344)
      .uint64("u", 0x0102030405060708ull)
      .int64("s", -2);
  auto r = read(w.finish());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 6u);
  EXPECT_EQ((*r)[0].value.number(), 4294967295u);
  EXPECT_EQ((*r)[1].value.number(), 1065353216u);
  EXPECT_EQ((*r)[2].value.number(), 7u);
  EXPECT_EQ((*r)[3].value.number(), 0x11223344u);
  EXPECT_EQ((*r)[4].value.number(), 0x0102030405060708ull);
  EXPECT_EQ((*r)[5].value.number(), 0xFFFFFFFFFFFFFFFEull);
  EXPECT_EQ((*r)[0].name, "i");
}

TEST(KvReader, RepeatedNamesAndOrderAreKept) {
  KvWriter w;
  w.text("a", "1").section("s").text("x", "").end().text("a", "2");
  auto r = read(w.finish());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ(*(*r)[0].value.text(), "1");
  ASSERT_TRUE((*r)[1].value.section());
  EXPECT_EQ(*(*r)[1].value.section()->at(0).value.text(), "");
  EXPECT_EQ(*(*r)[2].value.text(), "2");
  // The lookup ignores case and takes the first of equal names, so A finds the entry holding 1,
  // not the later one holding 2.
  EXPECT_EQ(kv_child(*r, "A")->value.text(), (*r)[0].value.text());
  EXPECT_EQ(kv_child(*r, "b"), nullptr);
}

TEST(KvReader, InvalidUtf8BecomesReplacementCharacters) {
  // 0xC3 opens a two-byte sequence, but the NUL ends the string first, so the lone lead byte is
  // replaced and the NUL still terminates.
  auto r = read(bytes({1, 'A', 0xFF, 'B', 0, 0xC3, 0, 8}));
  ASSERT_TRUE(r);
  // The literal is split because a B right after \xBD would be read as another hex digit.
  EXPECT_EQ(r->at(0).name,
            "A\xEF\xBF\xBD"
            "B");
  EXPECT_EQ(*r->at(0).value.text(), "\xEF\xBF\xBD");
}

TEST(KvReader, EntriesOutliveTheBytesReadAndMoveWithTheFile) {
  std::optional<KvFile> kept;
  {
    KvWriter w;
    w.section("outer").text("name", "a text longer than any short string").text("bad\xFF", "x\xC3").end();
    std::string data = w.finish();
    kept = read_kv_file(data);
    // Zeroes the source before it is destroyed, so an entry that merely pointed into it would show
    // up as wrong text.
    std::fill(data.begin(), data.end(), '\0');
  }
  ASSERT_TRUE(kept);
  // Moving the file out and resetting the optional shows that nested entries do not depend on the
  // place where they were first stored.
  const KvFile moved = std::move(*kept);
  kept.reset();
  const KvSection& outer = *moved.front().value.section();
  EXPECT_EQ(moved.front().name, "outer");
  EXPECT_EQ(*outer.at(0).value.text(), "a text longer than any short string");
  EXPECT_EQ(outer.at(1).name, "bad\xEF\xBF\xBD");
  EXPECT_EQ(*outer.at(1).value.text(), "x\xEF\xBF\xBD");
}

TEST(KvReader, Utf8IsCheckedPastRunsOfAscii) {
  // Faults right after eight and more ASCII bytes, and sequences cut at the end.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abcdefgh\xC3\xA9", "abcdefgh\xC3\xA9"},
      {"abcdefghijklmnop\xFF", "abcdefghijklmnop\xEF\xBF\xBD"},
      {"abcdefgh\xE2\x82", "abcdefgh\xEF\xBF\xBD"},
      {"abcdefgh\xED\xA0\x80", "abcdefgh\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"abcdefgh\xF4\x90\x80\x80", "abcdefgh\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x8E\xAE"
       "abcdefgh",
       "\xF0\x9F\x8E\xAE"
       "abcdefgh"},
  };
  // The number of replacements follows the faulty parts: the cut E2 82 is a valid start and gives
  // one, while ED A0 80 and F4 90 80 80 are wrong from their second byte and give one per byte,
  // three and four.
  for (const auto& [raw, read_as] : cases) {
    KvWriter w;
    w.text("t", raw);
    auto r = read(w.finish());
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->at(0).value.text(), read_as) << testing::PrintToString(raw);
    EXPECT_EQ(read_as, zelk::text::lossy_utf8(raw));
  }
}

TEST(KvReader, SixteenNestedSectionsReadSeventeenFail) {
  // The sections are left open on purpose; finish() closes them, so levels alone sets the depth.
  // The outermost list does not count towards the limit of 16.
  auto nested = [](int levels) {
    KvWriter w;
    for (int i = 0; i < levels; ++i) w.section("s");
    return w.finish();
  };
  EXPECT_TRUE(read(nested(16)));
  EXPECT_FALSE(read(nested(17)));
  // Hostile depth fails without exhausting the stack.
  std::string deep;
  // Each round opens one more section in three bytes, 3,000,000 in all, and none is closed.
  for (int i = 0; i < 1'000'000; ++i) deep += bytes({0, 's', 0});
  EXPECT_FALSE(read(deep));
}

TEST(KvReader, ReadsSteamsSchemaFile) {
  auto data =
      zelk::testing::read_file(zelk::testing::steam_fixtures() / "steam/appcache/stats/UserGameStatsSchema_480.bin");
  auto r = read(data);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  const KvNode& root = r->front();
  EXPECT_EQ(root.name, "480");
  // The walk goes 480, stats, second stat, bits, 7, display, name, french, and relies on the
  // fixture keeping that shape and order. STATS in capitals also exercises the lookup without
  // case.
  const KvNode* stats = kv_child(*root.value.section(), "STATS");
  ASSERT_TRUE(stats && stats->value.section());
  ASSERT_EQ(stats->value.section()->size(), 2u);
  const KvNode* bits = kv_child(*stats->value.section()->at(1).value.section(), "bits");
  const KvNode& orbiter = bits->value.section()->at(0);
  EXPECT_EQ(orbiter.name, "7");
  const KvNode* display = kv_child(*orbiter.value.section(), "display");
  const KvNode* name = kv_child(*display->value.section(), "name");
  EXPECT_EQ(*kv_child(*name->value.section(), "french")->value.text(), "Orbiteur");
}

}  // namespace
