#pragma once
// JSON from outside is read strictly; JSON we write is deterministic (keys in the
// order they were inserted, compact).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace zelk {

using Json = nlohmann::ordered_json;

struct JsonReadOptions {
  bool refuse_duplicate_keys = true;
  std::size_t max_depth = 128;
  // When set, decides per key (depth 1 = keys of the outermost object) whether a
  // repeated key is refused; otherwise refuse_duplicate_keys decides for all.
  std::function<bool(std::size_t depth, const std::string& key)> refuse_duplicate;
};

// One value, JSON whitespace around it only, no byte-order mark, valid UTF-8.
// Integers stay integers (signed or unsigned); fractions and exponents are floats.
Result<Json> parse_json(std::string_view bytes, JsonReadOptions options = {});

// Compact, keys in insertion order, UTF-8 kept as is.
std::string write_json(const Json& value);

// Describes a value the way a typed decoder reports a mismatch, e.g.
// "floating point `5.0`", "string \"a\"", "integer `-1`", "null", "map", "sequence".
std::string describe_json_value(const Json& value);

// "invalid type: <describe>, expected <what>"
std::string invalid_type_text(const Json& value, std::string_view expected);

// Decodes a JSON integer in 0..=4294967295; the error is the decoder's description.
Result<std::uint32_t> json_to_u32(const Json& value);

}  // namespace zelk
