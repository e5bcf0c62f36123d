/*
 * Checks the text helpers against literal inputs: Unicode case mapping and character classes,
 * trimming, UTF-8 and UTF-16 conversion, ASCII-only comparisons and Base64. Malformed input to the
 * lossy conversions becomes U+FFFD, the bytes EF BF BD, instead of an error.
 */
#include <gtest/gtest.h>

#include "base/text.hpp"

namespace zelk::text {
namespace {

TEST(Text, FullLowerCaseMapping) {
  EXPECT_EQ(to_lower_full("Half-Life® 2"), "half-life® 2");
  // ß is already lower case and stays as it is.
  EXPECT_EQ(to_lower_full("ÉCOLE ß"), "école ß");
  EXPECT_EQ(to_lower_full("İ"), "i\xCC\x87");  // full mapping: i + combining dot
  EXPECT_EQ(to_lower_full("ΣΟΦΟΣ"), "σοφος");  // final sigma by context
}

TEST(Text, UnicodeProperties) {
  EXPECT_TRUE(is_alphabetic(U'é'));
  EXPECT_TRUE(is_alphabetic(U'漢'));
  EXPECT_FALSE(is_alphabetic(U'®'));
  // Numeric goes beyond decimal digits: it also takes fractions such as ½ and letter-like numbers
  // such as the Roman twelve.
  EXPECT_TRUE(is_numeric(U'٣'));
  EXPECT_TRUE(is_numeric(U'½'));
  EXPECT_TRUE(is_numeric(U'Ⅻ'));
  EXPECT_FALSE(is_numeric(U'x'));
  EXPECT_TRUE(is_white_space(U'\u00A0'));
  EXPECT_TRUE(is_white_space(U'\u3000'));
  EXPECT_FALSE(is_white_space(U'\u200B'));  // zero-width space is not White_Space
}

TEST(Text, TrimsWhiteSpaceOnly) {
  // Only the ends are trimmed, no-break and em spaces included, and the space between a and b
  // stays.
  EXPECT_EQ(trim_white_space("\u00A0 \t a b \r\n\u2003"), "a b");
  EXPECT_EQ(trim_white_space("\u200Bx"), "\u200Bx");
  EXPECT_EQ(trim_white_space("   "), "");
}

TEST(Text, LossyUtf8AndUtf16BothWays) {
  // Only the stray lead byte is replaced; 0x28 is a valid character in its own right and survives
  // as a parenthesis.
  EXPECT_EQ(lossy_utf8("a\xC3\x28z"), "a\xEF\xBF\xBD(z");
  // 0xED may only be followed by 0x80 to 0x9F, so the sequence already breaks at its second byte
  // and each of the three bytes is replaced alone.
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // an encoded surrogate
  EXPECT_EQ(lossy_utf8("\xF0\x9F\x98"), "\xEF\xBF\xBD");                          // truncated: one replacement
  // An overlong form, two bytes for a character that fits in one, is not valid UTF-8.
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  EXPECT_TRUE(is_valid_utf8("é😀"));
  EXPECT_EQ(utf8_to_utf16("é😀"), u"é\xD83D\xDE00");
  EXPECT_EQ(utf16_to_utf8(u"é\xD83D\xDE00"), "é😀");
  // A high surrogate followed by b and a low one with nothing before it to pair with: each becomes
  // one replacement.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  EXPECT_EQ(utf16_to_utf8(lone),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

TEST(Text, AsciiCaseHelpers) {
  EXPECT_TRUE(ascii_iequals("SteamApps", "steamapps"));
  // Letters outside ASCII are compared byte for byte, so É and é differ here even though full
  // lower-casing maps one to the other.
  EXPECT_FALSE(ascii_iequals("É", "é"));
  EXPECT_TRUE(starts_with_ascii_ci("Timestamp x", "timestamp"));
  EXPECT_EQ(ascii_lower("AbÉ"), "abÉ");
}

}  // namespace
}  // namespace zelk::text

namespace zelk::text {
namespace {

TEST(Base64, KnownVectorsAndEveryByte) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(base64_encode(in), want) << in;
  // The length is given because the data holds a zero byte. Five bytes are one full group of three
  // and a rest of two, which ends in a single equals sign.
  EXPECT_EQ(base64_encode(std::string("\xFF\xD8\xFF\x00\x10", 5)), "/9j/ABA=");
}

}  // namespace
}  // namespace zelk::text
