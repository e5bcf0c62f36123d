#include "base/json.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace zelk {
namespace {

// Builds the document from SAX events so that depth and duplicate keys can be
// refused while reading rather than after.
class StrictBuilder : public nlohmann::json_sax<Json> {
 public:
  explicit StrictBuilder(JsonReadOptions options) : options_(options) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t&) override { return fail_with("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& k) override {
    const auto& keys = key_sets_.back();
    const bool refuse = options_.refuse_duplicate ? options_.refuse_duplicate(stack_.size(), k) : options_.refuse_duplicate_keys;
    if (refuse && keys.contains(k)) return fail_with("duplicate field `" + k + "`");
    pending_key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error_.empty()) error_ = std::string(ex.what()) + " at byte " + std::to_string(position);
    return false;
  }

  Json take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  bool fail_with(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return false;
  }

  Json* place(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // Duplicates allowed: the later value replaces the earlier one. The ordered
    // object looks keys up one by one, so the positions are kept here: a reply of
    // a million keys must not cost a million searches of a million keys.
    auto& object = parent.get_ref<Json::object_t&>();
    auto& positions = key_sets_.back();
    if (auto seen = positions.find(pending_key_); seen != positions.end()) {
      Json& slot = (object.begin() + static_cast<std::ptrdiff_t>(seen->second))->second;
      slot = std::move(value);
      return &slot;
    }
    positions.emplace(pending_key_, object.size());
    object.Container::emplace_back(std::move(pending_key_), std::move(value));
    return &object.back().second;
  }

  bool put(Json value) {
    place(std::move(value));
    return true;
  }

  bool open(Json container) {
    if (stack_.size() + 1 > options_.max_depth) return fail_with("recursion limit exceeded");
    const bool is_object = container.is_object();
    stack_.push_back(place(std::move(container)));
    if (is_object) key_sets_.emplace_back();
    return true;
  }

  bool close() {
    if (stack_.back()->is_object()) key_sets_.pop_back();
    stack_.pop_back();
    return true;
  }

  JsonReadOptions options_;
  Json root_;
  std::vector<Json*> stack_;
  // Per open object: each key's position in it.
  std::vector<std::unordered_map<std::string, std::size_t>> key_sets_;
  std::string pending_key_;
  std::string error_;
};

// Like a typed decoder prints a float: the shortest text that reads back, never in
// exponent form, with ".0" added when it has no decimal point (5.0, 1e20 ->
// 100000000000000000000.0).
std::string float_text(double d) {
  if (!std::isfinite(d)) return std::isnan(d) ? "NaN" : (d > 0 ? "inf" : "-inf");
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

}  // namespace

Result<Json> parse_json(std::string_view bytes, JsonReadOptions options) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    return fail("byte-order mark before the JSON value");
  // The underlying lexer takes a NUL byte for the end of the input, which would let
  // "{}\0anything" through. JSON never holds a raw NUL, inside strings or out.
  if (auto nul = bytes.find('\0'); nul != std::string_view::npos)
    return fail("invalid NUL byte at byte " + std::to_string(nul));
  StrictBuilder builder(options);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &builder, nlohmann::json::input_format_t::json, true);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (!ok) return fail(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  return builder.take();
}

std::string write_json(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + Json(value.get<std::string>()).dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type_text(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

Result<std::uint32_t> json_to_u32(const Json& value) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > max) return fail("invalid value: " + describe_json_value(value) + ", expected u32");
    return static_cast<std::uint32_t>(v);
  }
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v < 0 || static_cast<std::uint64_t>(v) > max)
      return fail("invalid value: " + describe_json_value(value) + ", expected u32");
    return static_cast<std::uint32_t>(v);
  }
  return fail(invalid_type_text(value, "u32"));
}

}  // namespace zelk
