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
  auto v = parse_json(" \t\r\n[5, -1, 5.0, 1e2, 18446744073709551615]\n\n");
  ASSERT_TRUE(v.has_value());
  EXPECT_TRUE((*v)[0].is_number_unsigned());
  EXPECT_TRUE((*v)[1].is_number_integer());
  EXPECT_TRUE((*v)[2].is_number_float());
  EXPECT_TRUE((*v)[3].is_number_float());
  EXPECT_TRUE((*v)[4].is_number_unsigned());
}

TEST(StrictJson, CapsNestingAt128) {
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
  EXPECT_EQ(write_json(j), R"({"z":1,"a":"é","m":null})");
}

TEST(StrictJson, U32Decoding) {
  EXPECT_EQ(json_to_u32(Json(4294967295ull)).value(), 4294967295u);
  EXPECT_EQ(json_to_u32(Json(4294967296ull)).error(), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(json_to_u32(Json(-1)).error(), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(json_to_u32(Json(5.0)).error(), "invalid type: floating point `5.0`, expected u32");
  EXPECT_EQ(json_to_u32(Json("5")).error(), "invalid type: string \"5\", expected u32");
}

}  // namespace
}  // namespace zelk
