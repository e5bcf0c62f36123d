/*
 * Reads JSON text into Json values, writes them back and words the errors about them. JsonReader
 * moves one position, pos_, through the text and keeps a stack, open_, of the containers it is
 * inside; value builds a whole tree, while open, next_key and next_element let a caller walk a
 * container itself. A fault carries its text and the count of bytes consumed, which parse_json
 * turns into a line and column. The functions at the end describe values of the wrong type and
 * narrow numbers to 32 bits.
 */
#include "base/json.hpp"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/text.hpp"

namespace zelk {
namespace {

// Like a typed decoder prints a float: the shortest text that reads back, never in
// exponent form, with ".0" added when it has no decimal point (5.0, 1e20 ->
// 100000000000000000000.0).
std::string float_text(double d) {
  // Infinity and NaN are named here, as the ".0" step below is meant for digits.
  if (!std::isfinite(d)) return std::isnan(d) ? "NaN" : (d > 0 ? "inf" : "-inf");
  // Fixed notation gets long: 1e308 alone takes 309 digits, and the smallest doubles have over 300
  // zeros after the point.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

}  // namespace

Result<Json> parse_json(std::string_view bytes, JsonReadOptions options) {
  // The mark is refused by name here; the reader would otherwise report its first byte as
  // "expected value".
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    return fail("byte-order mark before the JSON value");
  JsonReader reader(bytes, std::move(options));
  auto value = reader.value();
  if (value) {
    // A complete value is not enough: "1 2" parses as 1 and then fails here with "trailing
    // characters".
    if (auto rest = reader.finish(); !rest) value = std::unexpected(rest.error());
  }
  if (!value) return fail(value.error().text + json_position_text(bytes, value.error().consumed));
  return std::move(*value);
}

std::string json_position_text(std::string_view text, std::size_t consumed) {
  // A fault may count one character more than the text has, so the count is cut to the text's
  // length.
  if (consumed > text.size()) consumed = text.size();
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t i = 0; i < consumed; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

JsonReader::JsonReader(std::string_view text, JsonReadOptions options) : text_(text), options_(std::move(options)) {}

void JsonReader::skip_white_space() {
  while (!at_end() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
}

// The fault of the character that comes next, which counts as taken.
std::unexpected<JsonFault> JsonReader::fault_next(std::string text) const {
  return std::unexpected(JsonFault{std::move(text), pos_ + 1});
}
std::unexpected<JsonFault> JsonReader::fault_here(std::string text) const {
  return std::unexpected(JsonFault{std::move(text), pos_});
}
std::unexpected<JsonFault> JsonReader::fault_at_end(std::string text) const {
  return std::unexpected(JsonFault{std::move(text), text_.size()});
}

// Shows the next character that is not white space without taking it; nothing comes back at the
// end of the text.
std::optional<char> JsonReader::peek() {
  skip_white_space();
  if (at_end()) return std::nullopt;
  return text_[pos_];
}

// For a caller that walks the members itself: the null target means that nothing is built for this
// container. A later value call starts above it and so does not touch that target.
JsonRead<void> JsonReader::open() { return open_container(nullptr); }

JsonRead<void> JsonReader::open_container(Json* target) {
  skip_white_space();
  if (at_end()) return fault_at_end("EOF while parsing a value");
  if (text_[pos_] != '{' && text_[pos_] != '[') return fault_next("expected value");
  // Tested before the bracket is taken. With a max_depth of 2, the third bracket of "[[[" is
  // refused.
  if (open_.size() + 1 > options_.max_depth) return fault_next("recursion limit exceeded");
  Open o;
  o.object = text_[pos_] == '{';
  o.target = target;
  ++pos_;
  open_.push_back(std::move(o));
  return {};
}

// Past the close of the innermost container (false), or at its next member, its
// comma taken (true).
JsonRead<bool> JsonReader::next_member(char close, const char* eof_text) {
  skip_white_space();
  if (at_end()) return fault_at_end(eof_text);
  if (text_[pos_] == close) {
    ++pos_;
    // The container leaves the stack here, so a caller must not ask it for another member once it
    // got false. The reference to open_.back() is taken after this branch because the pop would
    // leave it dangling.
    open_.pop_back();
    return false;
  }
  Open& o = open_.back();
  // A comma is due before each member but the first. In "[1,]" the comma is taken and the bracket
  // behind it gives "trailing comma".
  if (!o.first) {
    if (text_[pos_] != ',') return fault_next(close == '}' ? "expected `,` or `}`" : "expected `,` or `]`");
    ++pos_;
    skip_white_space();
    if (!at_end() && text_[pos_] == close) return fault_next("trailing comma");
  }
  o.first = false;
  return true;
}

JsonRead<std::optional<std::string>> JsonReader::next_key() {
  constexpr const char* eof_text = "EOF while parsing an object";
  auto more = next_member('}', eof_text);
  if (!more) return std::unexpected(more.error());
  // An empty optional means that the object has closed, which differs from an empty key.
  if (!*more) return std::optional<std::string>();
  if (at_end()) return fault_at_end(eof_text);
  if (text_[pos_] != '"') return fault_next("key must be a string");
  auto key = string();
  if (!key) return std::unexpected(key.error());
  // Kept because pos_ moves on past the colon, while a duplicate key is reported at the end of the
  // key itself.
  key_end_ = pos_;
  skip_white_space();
  if (at_end()) return fault_at_end(eof_text);
  if (text_[pos_] != ':') return fault_next("expected `:`");
  ++pos_;
  return std::optional<std::string>(std::move(*key));
}

JsonRead<bool> JsonReader::next_element() { return next_member(']', "EOF while parsing a list"); }

JsonRead<void> JsonReader::finish() {
  skip_white_space();
  if (!at_end()) return fault_next("trailing characters");
  return {};
}

// Puts a value where the one being built expects it: the root, the end of an
// array, or the pending key of an object.
Json* JsonReader::place(std::size_t base, Json& root, Json value) {
  // No container opened by this value call is left, so the value is the root. Otherwise the
  // innermost open container takes it.
  if (open_.size() == base) {
    root = std::move(value);
    return &root;
  }
  Open& parent = open_.back();
  if (!parent.object) {
    parent.target->push_back(std::move(value));
    return &parent.target->back();
  }
  // Duplicates allowed: the later value replaces the earlier one. The ordered
  // object looks keys up one by one, so the positions are kept here: a reply of
  // a million keys must not cost a million searches of a million keys.
  auto& object = parent.target->get_ref<Json::object_t&>();
  if (auto seen = parent.positions.find(pending_key_); seen != parent.positions.end()) {
    // The first position is kept: {"a":1,"b":2,"a":3} becomes a=3, b=2. A container replaces the
    // old value whole; the two are not merged.
    Json& slot = (object.begin() + static_cast<std::ptrdiff_t>(seen->second))->second;
    slot = std::move(value);
    return &slot;
  }
  // The position must be noted before the next line, which moves the key away and makes the object
  // longer.
  parent.positions.emplace(pending_key_, object.size());
  // Calls the underlying vector directly, as the ordered object's own emplace would search all its
  // keys first. That is sound because the lookup above has shown the key to be new.
  object.Container::emplace_back(std::move(pending_key_), std::move(value));
  return &object.back().second;
}

// Built with a stack of its own rather than by recursion: the depth cap is the
// caller's to choose.
JsonRead<Json> JsonReader::value() {
  // Containers the caller has already opened lie below base and are left alone; the loop ends when
  // those opened here are closed.
  const std::size_t base = open_.size();
  Json root;
  auto start = [&]() -> JsonRead<void> {
    skip_white_space();
    if (!at_end() && (text_[pos_] == '{' || text_[pos_] == '[')) {
      // An empty container goes into its parent first and is filled through the returned pointer.
      // The pointer stays valid because the parent gets no new member while the child is open.
      Json* slot = place(base, root, text_[pos_] == '{' ? Json::object() : Json::array());
      return open_container(slot);
    }
    auto v = scalar();
    if (!v) return std::unexpected(v.error());
    place(base, root, std::move(*v));
    return {};
  };
  if (auto started = start(); !started) return std::unexpected(started.error());
  while (open_.size() > base) {
    if (open_.back().object) {
      auto key = next_key();
      if (!key) return std::unexpected(key.error());
      // The object has closed and is off the stack, so the loop goes on with its parent or ends.
      if (!*key) continue;
      // The callback, when set, decides alone; otherwise the flag does. It gets the number of open
      // containers, 1 for an outermost object, and the key.
      const bool refuse =
          options_.refuse_duplicate ? options_.refuse_duplicate(open_.size(), **key) : options_.refuse_duplicate_keys;
      // Positions are filled by place, so a key counts as seen once its value has been stored or
      // its container begun.
      if (refuse && open_.back().positions.contains(**key))
        return std::unexpected(JsonFault{"duplicate field `" + **key + "`", key_end_});
      pending_key_ = std::move(**key);
    } else {
      auto more = next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) continue;
    }
    if (auto started = start(); !started) return std::unexpected(started.error());
  }
  return root;
}

JsonRead<Json> JsonReader::scalar() {
  skip_white_space();
  if (at_end()) return fault_at_end("EOF while parsing a value");
  const char c = text_[pos_];
  if (c == '"') {
    auto str = string();
    if (!str) return std::unexpected(str.error());
    return Json(std::move(*str));
  }
  // The first character settles the kind, so each reader called here may rely on at least one
  // character being there.
  if (c == '-' || (c >= '0' && c <= '9')) return number();
  if (c == 't') return literal("true", Json(true));
  if (c == 'f') return literal("false", Json(false));
  if (c == 'n') return literal("null", Json(nullptr));
  return fault_next("expected value");
}

JsonRead<Json> JsonReader::literal(std::string_view word, Json value) {
  // Matches just the letters of the word. In "truex" the literal succeeds and the x is left for
  // the next step to refuse; "trux" fails at the x, and "tru" at the end of the text.
  for (char w : word) {
    if (at_end()) return fault_at_end("EOF while parsing a value");
    if (text_[pos_] != w) return fault_next("expected ident");
    ++pos_;
  }
  return value;
}

// Walks the number by JSON's grammar first and converts the marked range afterwards, so forms that
// from_chars would accept but JSON forbids do not get through.
JsonRead<Json> JsonReader::number() {
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  auto digit = [&] { return !at_end() && text_[pos_] >= '0' && text_[pos_] <= '9'; };
  auto digits_needed = [&]() -> JsonRead<void> {
    if (!digit()) return at_end() ? fault_at_end("EOF while parsing a value") : fault_next("invalid number");
    while (digit()) ++pos_;
    return {};
  };
  if (!digit()) return at_end() ? fault_at_end("EOF while parsing a value") : fault_next("invalid number");
  if (text_[pos_] == '0') {
    ++pos_;
    // A leading zero stands alone: 0 and 0.5 pass, 01 is refused at the 1.
    if (digit()) return fault_next("invalid number");
  } else {
    while (digit()) ++pos_;
  }
  bool is_float = false;
  if (!at_end() && text_[pos_] == '.') {
    is_float = true;
    ++pos_;
    if (auto d = digits_needed(); !d) return std::unexpected(d.error());
  }
  if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (auto d = digits_needed(); !d) return std::unexpected(d.error());
  }
  const char* first = text_.data() + start;
  const char* last = text_.data() + pos_;
  // Whole numbers without a minus sign are stored as unsigned and those with one as signed.
  // 18446744073709551615 still fits; one more falls through and becomes a double.
  if (!is_float) {
    if (negative) {
      std::int64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) return Json(v);
    } else {
      std::uint64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) return Json(v);
    }
    // Out of range for an integer: read as a floating point number, as JSON readers do.
  }
  double d = 0;
  // from_chars leaves d unchanged when out of range and does not say which way. strtod_l settles
  // it: 1e-400 gives 0 and is kept, 1e400 gives infinity and is refused below.
  if (std::from_chars(first, last, d).ec == std::errc::result_out_of_range) {
    // Too small reads as zero (or the nearest), too large as infinity, as strtod
    // has it; in the C locale, whatever the program's.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    d = ::strtod_l(std::string(first, last).c_str(), nullptr, c_locale);
  }
  if (std::isinf(d)) return fault_here("number out of range");
  return Json(d);
}

JsonRead<unsigned> JsonReader::hex4() {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) return fault_at_end("EOF while parsing a string");
    const int h = text::hex_digit_value(text_[pos_]);
    if (h < 0) return fault_next("invalid escape");
    // Each digit shifts the earlier ones up by four bits: 00e9 runs through 0, 0, 14 and ends at
    // 14 * 16 + 9 = 233.
    v = v * 16 + static_cast<unsigned>(h);
    ++pos_;
  }
  return v;
}

// At the opening quote; ends past the closing one.
JsonRead<std::string> JsonReader::string() {
  skip_white_space();
  if (at_end()) return fault_at_end("EOF while parsing a value");
  if (text_[pos_] != '"') return fault_next("expected value");
  ++pos_;
  std::string out;
  for (;;) {
    // The bytes up to the next quote, escape or control character, taken whole.
    std::size_t run = pos_;
    while (run < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[run]);
      // Bytes of a multi-byte UTF-8 character are 0x80 or above, so stopping at these characters
      // does not cut one in half.
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++run;
    }
    const std::string_view plain = text_.substr(pos_, run - pos_);
    if (const std::size_t valid = text::valid_utf8_length(plain); valid < plain.size()) {
      // Moves to the first bad byte, so that the fault points there and not at the start of the
      // run.
      pos_ += valid;
      return fault_next("invalid unicode code point");
    }
    out.append(plain);
    pos_ = run;
    if (at_end()) return fault_at_end("EOF while parsing a string");
    const unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return out;
    }
    if (c < 0x20) return fault_next("control character (\\u0000-\\u001F) found while parsing a string");
    ++pos_;
    if (at_end()) return fault_at_end("EOF while parsing a string");
    const char e = text_[pos_];
    ++pos_;
    switch (e) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        auto first = hex4();
        if (!first) return std::unexpected(first.error());
        char32_t cp = *first;
        // A low surrogate is valid only as the second half of a pair, which the branch below reads
        // together with its first half.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fault_here("lone trailing surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
            return fault_here("lone leading surrogate in hex escape");
          pos_ += 2;
          auto second = hex4();
          if (!second) return std::unexpected(second.error());
          if (*second < 0xDC00 || *second > 0xDFFF) return fault_here("lone leading surrogate in hex escape");
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
        }
        text::append_utf8(out, cp);
        break;
      }
      default:
        // Steps back onto the refused letter, which fault_next then counts as taken.
        --pos_;
        return fault_next("invalid escape");
    }
  }
}

std::string write_json(const Json& value) {
  // Compact, with non-ASCII text written as it is. Invalid UTF-8 in a string is replaced by
  // U+FFFD, where the default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      // Dumping the string puts it in quotes and escapes it, so a newline in the value cannot
      // break the message.
      return "string " + Json(value.get<std::string>()).dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type_text(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

Result<std::uint32_t> json_to_u32(const Json& value) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
  // Must come before the next test, as is_number_integer is true for unsigned values too and
  // reading a large one as signed would turn it negative.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > max) return fail("invalid value: " + describe_json_value(value) + ", expected u32");
    return static_cast<std::uint32_t>(v);
  }
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    // Signed values come from a minus sign in the text or from code that stored a signed integer,
    // so a positive one within range is accepted too.
    if (v < 0 || static_cast<std::uint64_t>(v) > max)
      return fail("invalid value: " + describe_json_value(value) + ", expected u32");
    return static_cast<std::uint32_t>(v);
  }
  // Floating point numbers end here even when whole: 5.0 gives "invalid type: floating point
  // `5.0`, expected u32", while 4294967296 is an "invalid value".
  return fail(invalid_type_text(value, "u32"));
}

}  // namespace zelk
