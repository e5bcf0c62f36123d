/*
 * Pins down a strict JSON reader and its writer by feeding them literal byte strings and comparing
 * values or exact error texts. The StrictJson tests go through parse_json in one call, while the
 * JsonReader tests pull the same kind of text piece by piece, as a typed decoder would. Faults
 * from a reader carry a text and a count of consumed bytes, and json_position_text turns such a
 * count into a line and column. The tests share no state, so each can run alone.
 */
#include <gtest/gtest.h>

#include "base/json.hpp"

namespace zelk {
namespace {

TEST(StrictJson, RefusesWhatALenientReaderTakes) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF{}"},
      {"trailing text", "{} x"},
      {"two values", "1 2"},
      {"empty", ""},
      {"invalid UTF-8 in a string", "\"\xC3\x28\""},
      {"duplicate key", R"({"a":1,"a":2})"},
      {"comment", "{} // c"},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_json(c.bytes).has_value()) << c.name;
}

TEST(StrictJson, KeepsIntegerKindsApartAndAllowsJsonWhitespace) {
  // The last number is 2^64 - 1, the largest unsigned 64-bit value, and must not fall back to a
  // float. 1e2 equals 100 yet counts as a float, because the spelling decides the kind and not the
  // value.
  auto v = parse_json(" \t\r\n[5, -1, 5.0, 1e2, 18446744073709551615]\n\n");
  ASSERT_TRUE(v.has_value());
  EXPECT_TRUE((*v)[0].is_number_unsigned());
  EXPECT_TRUE((*v)[1].is_number_integer());
  EXPECT_TRUE((*v)[2].is_number_float());
  EXPECT_TRUE((*v)[3].is_number_float());
  EXPECT_TRUE((*v)[4].is_number_unsigned());
}

TEST(StrictJson, CapsNestingAt128) {
  // 128 nested arrays are the last depth accepted, and one more is refused.
  EXPECT_TRUE(parse_json(std::string(128, '[') + std::string(128, ']')).has_value());
  EXPECT_FALSE(parse_json(std::string(129, '[') + std::string(129, ']')).has_value());
  // Far deeper input must fail cleanly, not exhaust the stack.
  EXPECT_FALSE(parse_json(std::string(1 << 20, '[')).has_value());
}

TEST(StrictJson, WritesCompactInInsertionOrder) {
  Json j = Json::object();
  j["z"] = 1;
  j["a"] = "é";
  j["m"] = nullptr;
  // z stays ahead of a, so keys are neither sorted nor reordered, and é is written as itself
  // rather than as an escape.
  EXPECT_EQ(write_json(j), R"({"z":1,"a":"é","m":null})");
}

TEST(StrictJson, U32Decoding) {
  // 4294967295 is 2^32 - 1, the top of the range; the next integer up is refused instead of
  // wrapping to 0.
  EXPECT_EQ(json_to_u32(Json(4294967295ull)).value(), 4294967295u);
  EXPECT_EQ(json_to_u32(Json(4294967296ull)).error(), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(json_to_u32(Json(-1)).error(), "invalid value: integer `-1`, expected u32");
  // A float is refused for its type even when it has a whole value, so the message says invalid
  // type and not invalid value.
  EXPECT_EQ(json_to_u32(Json(5.0)).error(), "invalid type: floating point `5.0`, expected u32");
  EXPECT_EQ(json_to_u32(Json("5")).error(), "invalid type: string \"5\", expected u32");
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

TEST(StrictJson, RefusesHiddenEndsAndBrokenText) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"NUL after the value", std::string("{}\0{", 3)},
      {"NUL alone", std::string("\0", 1)},
      {"invalid UTF-8 in a key", "{\"\xFF\":1}"},
      {"lone surrogate escape", R"("\ud800")"},
      {"raw control character in a string", "\"a\x01\""},
      {"single quotes", "{'a':1}"},
      {"trailing comma", "[1,]"},
      {"leading zero", "01"},
      {"NaN", "NaN"},
      {"form feed is not JSON whitespace", "\f1"},
      {"non-breaking space around",
       "\xC2\xA0"
       "1"},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_json(c.bytes).has_value()) << c.name;
  // A proper pair is joined into one code point: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. Only a
  // surrogate without its partner is refused.
  EXPECT_EQ(*parse_json(R"("\ud83d\ude00")"), Json("😀"));
}

TEST(StrictJson, DuplicateKeysCanBeRefusedPerKey) {
  JsonReadOptions only_top_a;
  // Depth 1 means the keys of the outermost object, so the same key repeated inside x, at depth 2,
  // passes.
  only_top_a.refuse_duplicate = [](std::size_t depth, const std::string& key) { return depth == 1 && key == "a"; };
  EXPECT_FALSE(parse_json(R"({"a":1,"a":2})", only_top_a));
  EXPECT_TRUE(parse_json(R"({"b":1,"b":2,"x":{"a":1,"a":2}})", only_top_a));
  JsonReadOptions lenient;
  lenient.refuse_duplicate_keys = false;
  // With repeats allowed the last value wins but the key keeps its first position, hence a is 2
  // and still stands before b.
  EXPECT_EQ(write_json(*parse_json(R"({"a":1,"b":0,"a":2})", lenient)), R"({"a":2,"b":0})");
}

TEST(StrictJson, ObjectsCountTowardsTheDepthCap) {
  std::string deep;
  // Builds 128 nested objects around a plain number. The number adds no level, so this is exactly
  // at the cap, and the array wrapped around it below makes level 129.
  for (int i = 0; i < 128; ++i) deep += "{\"k\":";
  deep += "1" + std::string(128, '}');
  EXPECT_TRUE(parse_json(deep));
  EXPECT_FALSE(parse_json("[" + deep + "]"));
}

TEST(StrictJson, DescribesValuesLikeATypedDecoder) {
  // Floats are spelled without an exponent and with a fraction part, so a reader of the message
  // can tell them from integers.
  EXPECT_EQ(describe_json_value(Json(1e20)), "floating point `100000000000000000000.0`");
  EXPECT_EQ(describe_json_value(Json(0.5)), "floating point `0.5`");
  EXPECT_EQ(describe_json_value(Json(-0.0)), "floating point `-0.0`");
  EXPECT_EQ(describe_json_value(Json(true)), "boolean `true`");
  EXPECT_EQ(describe_json_value(Json("a\"b")), "string \"a\\\"b\"");
  EXPECT_EQ(describe_json_value(Json::array()), "sequence");
  EXPECT_EQ(describe_json_value(Json::object()), "map");
  EXPECT_EQ(invalid_type_text(Json(nullptr), "a string"), "invalid type: null, expected a string");
  EXPECT_EQ(write_json(Json("\x01\n\"")), R"("\u0001\n\"")");
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// Columns count the bytes read on the current line up to and including the one at fault. That is
// why empty input gives column 0, and why 1e400 is reported at its last digit, the sixth byte.
TEST(StrictJson, FaultsNameTheirPlace) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"a later line", "[1,\n 2,\n x]", "expected value at line 3 column 2"},
      {"a repeated key, at its end", R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 10"},
      {"text after the value", "{} x", "trailing characters at line 1 column 4"},
      {"invalid UTF-8, at its first byte", "\"a\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"a number too large", "[1e400]", "number out of range at line 1 column 6"},
      {"one level too deep", std::string(129, '[') + std::string(129, ']'),
       "recursion limit exceeded at line 1 column 129"},
      {"a NUL byte", std::string("{}\0", 3), "trailing characters at line 1 column 3"},
  };
  for (const auto& c : cases) {
    auto v = parse_json(c.bytes);
    // Stops here if the text was accepted, as there would be no error to compare.
    ASSERT_FALSE(v) << c.name;
    EXPECT_EQ(v.error(), c.error) << c.name;
  }
}

TEST(JsonReader, ADecoderReadsPieceByPieceAndPlacesItsOwnFaults) {
  const std::string text = R"( {"name": "x", "list": [1, {"k": null}], "n": 5} )";
  JsonReader r(text);
  // The text begins with a space, so peek has to step over white space before it reports the next
  // byte.
  ASSERT_EQ(r.peek(), '{');
  ASSERT_TRUE(r.open());
  auto key = r.next_key();
  // Two layers are checked: the outer one fails on a fault, and the inner optional is empty once
  // the object has ended.
  ASSERT_TRUE(key && *key);
  EXPECT_EQ(**key, "name");
  // key_end is the offset just past the closing quote, which here is where the colon stands.
  EXPECT_EQ(r.key_end(), text.find(':'));
  EXPECT_EQ(r.string().value(), "x");
  EXPECT_EQ(r.next_key().value(), "list");
  ASSERT_EQ(r.peek(), '[');
  ASSERT_TRUE(r.open());
  ASSERT_TRUE(r.next_element().value());
  EXPECT_EQ(r.value().value(), Json(1u));
  ASSERT_TRUE(r.next_element().value());
  EXPECT_EQ(write_json(r.value().value()), R"({"k":null})");
  // False means the closing bracket was reached. The reader is then back in the outer object, so
  // next_key can go on with n.
  EXPECT_FALSE(r.next_element().value());
  EXPECT_EQ(r.next_key().value(), "n");
  EXPECT_EQ(r.value().value(), Json(5u));
  // Where a decoder would say 5 is not what it wants: just past the value.
  EXPECT_EQ(json_position_text(text, r.consumed()), " at line 1 column 47");
  EXPECT_EQ(r.next_key().value(), std::nullopt);
  // finish comes after next_key has reported the end of the object, and accepts the space that is
  // left.
  EXPECT_TRUE(r.finish());
}

TEST(JsonReader, PiecesFaultLikeTheWholeAndCountTowardsTheDepthCap) {
  JsonReader missing_comma("[1 2]");
  ASSERT_TRUE(missing_comma.open());
  ASSERT_TRUE(missing_comma.next_element().value());
  ASSERT_TRUE(missing_comma.value());
  auto fault = missing_comma.next_element();
  ASSERT_FALSE(fault);
  EXPECT_EQ(fault.error().text, "expected `,` or `]`");
  // The count includes the byte at fault: bracket, 1, space and 2 make four.
  EXPECT_EQ(fault.error().consumed, 4u);

  JsonReadOptions shallow;
  shallow.max_depth = 2;
  // open takes the first level and value meets the other two, so the third bracket breaks the cap
  // of 2. Depth is therefore carried over from the pieces read by hand into a value read whole.
  JsonReader deep("[[[1]]]", shallow);
  ASSERT_TRUE(deep.open());
  ASSERT_TRUE(deep.next_element().value());
  auto inner = deep.value();
  ASSERT_FALSE(inner);
  EXPECT_EQ(inner.error().text, "recursion limit exceeded");
  EXPECT_EQ(inner.error().consumed, 3u);
}

}  // namespace
}  // namespace zelk
