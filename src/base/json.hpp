#pragma once
// JSON from outside is read strictly; JSON we write is deterministic (keys in the
// order they were inserted, compact).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// For documents of other programs (servers, Steam's files), which may repeat a key.
inline JsonReadOptions lenient_json() {
  JsonReadOptions options;
  options.refuse_duplicate_keys = false;
  return options;
}

// One value, JSON whitespace around it only, no byte-order mark, valid UTF-8.
// Integers stay integers (signed or unsigned); fractions and exponents are floats.
// The error ends with where the fault lies, as json_position_text tells it.
Result<Json> parse_json(std::string_view bytes, JsonReadOptions options = {});

// A fault met while reading, and how many bytes had been taken when it was met.
struct JsonFault {
  std::string text;
  std::size_t consumed = 0;
};

template <class T>
using JsonRead = std::expected<T, JsonFault>;

// " at line L column C": the place of the last of the first `consumed` bytes of
// `text`, both counted from 1 (column 0 before the first byte of a line).
std::string json_position_text(std::string_view text, std::size_t consumed);

// The reader under parse_json, a piece at a time: for a decoder that checks a
// record while reading it, so that each of its own faults can name its place
// (`consumed`) as the reader's do. The reader checks the syntax, the depth cap
// and, in the values it builds, the duplicate keys; the decoder, what the pieces
// mean. Made for a text held elsewhere that outlives it.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text, JsonReadOptions options = {});

  // The next character past white space, not taken; nothing at the end.
  std::optional<char> peek();
  // A whole value of any kind.
  JsonRead<Json> value();
  // The string whose opening quote comes next.
  JsonRead<std::string> string();
  // Takes the '{' or '[' that comes next: an object or array open for next_key
  // or next_element, counted towards the depth cap.
  JsonRead<void> open();
  // The next key of the innermost open object, its colon taken; nothing once its
  // '}' is taken. Repeated keys are the decoder's to judge.
  JsonRead<std::optional<std::string>> next_key();
  // Whether the innermost open array has another element, its comma taken; false
  // once its ']' is taken.
  JsonRead<bool> next_element();
  // Nothing but white space is left.
  JsonRead<void> finish();

  // How many bytes are taken.
  std::size_t consumed() const { return pos_; }
  // Just past the last key read.
  std::size_t key_end() const { return key_end_; }

 private:
  struct Open {
    bool object = false;
    bool first = true;
    Json* target = nullptr;                                  // the value being built; none for a decoder's own
    std::unordered_map<std::string, std::size_t> positions;  // its keys' places in it
  };

  bool at_end() const { return pos_ >= text_.size(); }
  void skip_white_space();
  std::unexpected<JsonFault> fault_next(std::string text) const;
  std::unexpected<JsonFault> fault_here(std::string text) const;
  std::unexpected<JsonFault> fault_at_end(std::string text) const;
  JsonRead<void> open_container(Json* target);
  JsonRead<bool> next_member(char close, const char* eof_text);
  JsonRead<Json> scalar();
  JsonRead<Json> literal(std::string_view word, Json value);
  JsonRead<Json> number();
  JsonRead<unsigned> hex4();
  Json* place(std::size_t base, Json& root, Json value);

  std::string_view text_;
  JsonReadOptions options_;
  std::size_t pos_ = 0;
  std::size_t key_end_ = 0;
  std::vector<Open> open_;
  std::string pending_key_;
};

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
