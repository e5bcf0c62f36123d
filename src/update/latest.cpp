#include "update/latest.hpp"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/json.hpp"
#include "base/text.hpp"

namespace zelk::update {

namespace {

// A reading fault and how many bytes had been consumed when it was found; the
// position names the last byte consumed, as line and column (both from 1).
struct Fault {
  std::string text;
  std::size_t consumed;
};

template <class T>
using Read = std::expected<T, Fault>;

constexpr std::size_t max_depth = 128;
constexpr std::array<std::string_view, 6> field_names = {"version", "size", "sha256", "url", "signature", "notes"};

// A small reader of this one record, so that every fault carries its position:
// the general JSON reader reports none.
class LatestReader {
 public:
  explicit LatestReader(std::string_view s) : s_(s) {}

  Read<Latest> top() {
    skip_ws();
    if (at_end()) return fault_at_end("EOF while parsing a value");
    Latest out;
    const char c = s_[pos_];
    if (c == '{') {
      if (auto r = struct_object(out); !r) return std::unexpected(r.error());
    } else if (c == '[') {
      if (auto r = struct_array(out); !r) return std::unexpected(r.error());
    } else {
      auto v = value(0);
      if (!v) return std::unexpected(v.error());
      return fault_here(invalid_type_text(*v, "struct Latest"));
    }
    skip_ws();
    if (!at_end()) return fault_peek("trailing characters");
    return out;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  std::size_t key_end_ = 0;  // just past the last key read

  bool at_end() const { return pos_ >= s_.size(); }
  void skip_ws() {
    while (!at_end() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  std::unexpected<Fault> fault_peek(std::string text) const { return std::unexpected(Fault{std::move(text), pos_ + 1}); }
  std::unexpected<Fault> fault_here(std::string text) const { return std::unexpected(Fault{std::move(text), pos_}); }
  std::unexpected<Fault> fault_at_end(std::string text) const { return std::unexpected(Fault{std::move(text), s_.size()}); }

  // Any JSON value; objects and arrays are checked and summed up by their kind.
  Read<Json> value(std::size_t depth) {
    skip_ws();
    if (at_end()) return fault_at_end("EOF while parsing a value");
    const char c = s_[pos_];
    if (c == '"') {
      auto str = string();
      if (!str) return std::unexpected(str.error());
      return Json(std::move(*str));
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    if (c == 't') return literal("true", Json(true));
    if (c == 'f') return literal("false", Json(false));
    if (c == 'n') return literal("null", Json(nullptr));
    if (c == '{' || c == '[') {
      if (depth + 1 > max_depth) return fault_peek("recursion limit exceeded");
      if (auto r = container(depth + 1); !r) return std::unexpected(r.error());
      return c == '{' ? Json::object() : Json::array();
    }
    return fault_peek("expected value");
  }

  Read<Json> literal(std::string_view word, Json v) {
    for (char w : word) {
      if (at_end()) return fault_at_end("EOF while parsing a value");
      if (s_[pos_] != w) return fault_peek("expected ident");
      ++pos_;
    }
    return v;
  }

  Read<Json> number() {
    const std::size_t start = pos_;
    bool negative = false;
    if (s_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    auto digit = [&] { return !at_end() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
    if (!digit()) return at_end() ? fault_at_end("EOF while parsing a value") : fault_peek("invalid number");
    if (s_[pos_] == '0') {
      ++pos_;
      if (digit()) return fault_peek("invalid number");
    } else {
      while (digit()) ++pos_;
    }
    bool is_float = false;
    if (!at_end() && s_[pos_] == '.') {
      is_float = true;
      ++pos_;
      if (!digit()) return at_end() ? fault_at_end("EOF while parsing a value") : fault_peek("invalid number");
      while (digit()) ++pos_;
    }
    if (!at_end() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (!at_end() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digit()) return at_end() ? fault_at_end("EOF while parsing a value") : fault_peek("invalid number");
      while (digit()) ++pos_;
    }
    const std::string token(s_.substr(start, pos_ - start));
    if (!is_float) {
      errno = 0;
      char* end = nullptr;
      if (negative) {
        long long v = std::strtoll(token.c_str(), &end, 10);
        if (errno == 0) return Json(static_cast<std::int64_t>(v));
      } else {
        unsigned long long v = std::strtoull(token.c_str(), &end, 10);
        if (errno == 0) return Json(static_cast<std::uint64_t>(v));
      }
      // Out of range for an integer: read as a floating point number, as JSON readers do.
    }
    double d = std::strtod(token.c_str(), nullptr);
    if (d == std::numeric_limits<double>::infinity() || d == -std::numeric_limits<double>::infinity())
      return fault_here("number out of range");
    return Json(d);
  }

  Read<unsigned> hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return fault_at_end("EOF while parsing a string");
      int h = text::hex_digit_value(s_[pos_]);
      if (h < 0) return fault_peek("invalid escape");
      v = v * 16 + static_cast<unsigned>(h);
      ++pos_;
    }
    return v;
  }

  // At the opening quote; ends past the closing one.
  Read<std::string> string() {
    ++pos_;
    std::string out;
    for (;;) {
      if (at_end()) return fault_at_end("EOF while parsing a string");
      const unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) return fault_peek("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      ++pos_;
      if (at_end()) return fault_at_end("EOF while parsing a string");
      const char e = s_[pos_];
      ++pos_;
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto first = hex4();
          if (!first) return std::unexpected(first.error());
          char32_t cp = *first;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fault_here("lone trailing surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u')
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
          --pos_;
          return fault_peek("invalid escape");
      }
    }
  }

  // At '{' or '['; checks the whole container, keeping nothing.
  Read<void> container(std::size_t depth) {
    const bool object = s_[pos_] == '{';
    const char close = object ? '}' : ']';
    const char* eof_text = object ? "EOF while parsing an object" : "EOF while parsing a list";
    ++pos_;
    skip_ws();
    if (at_end()) return fault_at_end(eof_text);
    if (s_[pos_] == close) {
      ++pos_;
      return {};
    }
    for (;;) {
      if (object) {
        if (auto k = key(eof_text); !k) return std::unexpected(k.error());
      }
      if (auto v = value(depth); !v) return std::unexpected(v.error());
      auto more = next(close, eof_text);
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
    }
  }

  // Reads `"key" :` with the white space around it.
  Read<std::string> key(const char* eof_text) {
    skip_ws();
    if (at_end()) return fault_at_end(eof_text);
    if (s_[pos_] != '"') return fault_peek("key must be a string");
    auto k = string();
    if (!k) return std::unexpected(k.error());
    key_end_ = pos_;
    skip_ws();
    if (at_end()) return fault_at_end(eof_text);
    if (s_[pos_] != ':') return fault_peek("expected `:`");
    ++pos_;
    return k;
  }

  // After a member or element: true when another follows, false past the close.
  Read<bool> next(char close, const char* eof_text) {
    skip_ws();
    if (at_end()) return fault_at_end(eof_text);
    if (s_[pos_] == close) {
      ++pos_;
      return false;
    }
    if (s_[pos_] != ',') return fault_peek(close == '}' ? "expected `,` or `}`" : "expected `,` or `]`");
    ++pos_;
    skip_ws();
    if (!at_end() && s_[pos_] == close) return fault_peek("trailing comma");
    return true;
  }

  Read<std::string> string_field() {
    skip_ws();
    if (!at_end() && s_[pos_] == '"') return string();
    auto v = value(1);
    if (!v) return std::unexpected(v.error());
    return fault_here(invalid_type_text(*v, "a string"));
  }

  Read<std::uint64_t> size_field() {
    auto v = value(1);
    if (!v) return std::unexpected(v.error());
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer()) return fault_here("invalid value: " + describe_json_value(*v) + ", expected u64");
    return fault_here(invalid_type_text(*v, "u64"));
  }

  Read<std::map<std::string, std::string>> notes_field() {
    skip_ws();
    if (at_end() || s_[pos_] != '{') {
      auto v = value(1);
      if (!v) return std::unexpected(v.error());
      return fault_here(invalid_type_text(*v, "a map"));
    }
    std::map<std::string, std::string> notes;
    ++pos_;
    skip_ws();
    if (at_end()) return fault_at_end("EOF while parsing an object");
    if (s_[pos_] == '}') {
      ++pos_;
      return notes;
    }
    for (;;) {
      auto k = key("EOF while parsing an object");
      if (!k) return std::unexpected(k.error());
      auto text = string_field();
      if (!text) return std::unexpected(text.error());
      notes[std::move(*k)] = std::move(*text);  // a repeated tag keeps its last text
      auto more = next('}', "EOF while parsing an object");
      if (!more) return std::unexpected(more.error());
      if (!*more) return notes;
    }
  }

  Read<void> field(std::size_t index, Latest& out) {
    switch (index) {
      case 0: return assign(string_field(), out.version);
      case 1: return assign(size_field(), out.size);
      case 2: return assign(string_field(), out.sha256);
      case 3: return assign(string_field(), out.url);
      case 4: return assign(string_field(), out.signature);
      default: return assign(notes_field(), out.notes);
    }
  }

  template <class T>
  static Read<void> assign(Read<T> r, T& into) {
    if (!r) return std::unexpected(r.error());
    into = std::move(*r);
    return {};
  }

  Read<void> struct_object(Latest& out) {
    std::array<bool, 6> seen{};
    ++pos_;
    skip_ws();
    if (at_end()) return fault_at_end("EOF while parsing an object");
    if (s_[pos_] != '}') {
      for (;;) {
        auto k = key("EOF while parsing an object");
        if (!k) return std::unexpected(k.error());
        std::size_t index = field_names.size();
        for (std::size_t i = 0; i < field_names.size(); ++i)
          if (*k == field_names[i]) index = i;
        if (index == field_names.size()) {
          if (auto v = value(1); !v) return std::unexpected(v.error());
        } else {
          if (seen[index]) return std::unexpected(Fault{"duplicate field `" + *k + "`", key_end_});
          seen[index] = true;
          if (auto r = field(index, out); !r) return r;
        }
        auto more = next('}', "EOF while parsing an object");
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
      }
    } else {
      ++pos_;
    }
    for (std::size_t i = 0; i < 5; ++i)
      if (!seen[i]) return fault_here("missing field `" + std::string(field_names[i]) + "`");
    return {};
  }

  Read<void> struct_array(Latest& out) {
    ++pos_;
    skip_ws();
    if (at_end()) return fault_at_end("EOF while parsing a list");
    std::size_t count = 0;
    if (s_[pos_] == ']') {
      ++pos_;
    } else {
      for (;;) {
        if (count == field_names.size()) return fault_peek("trailing characters");
        if (auto r = field(count, out); !r) return r;
        ++count;
        auto more = next(']', "EOF while parsing a list");
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
      }
    }
    if (count < 5) return fault_here("invalid length " + std::to_string(count) + ", expected struct Latest with 6 elements");
    return {};
  }
};

std::string position_text(std::string_view s, std::size_t consumed) {
  if (consumed > s.size()) consumed = s.size();
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t i = 0; i < consumed; ++i) {
    if (s[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

Result<Latest> read_latest(std::string_view text) {
  if (!text::is_valid_utf8(text)) return fail("invalid unicode code point" + position_text(text, 0));
  LatestReader reader(text);
  auto r = reader.top();
  if (!r) return fail(r.error().text + position_text(text, r.error().consumed));
  return std::move(*r);
}

http::Client update_agent(const Settings& settings) {
  http::ClientOptions o;
  o.user_agent = "Zelk/" + std::string(CURRENT_VERSION);
  o.deadline = std::chrono::seconds(600);
  o.silence_limit = settings.silence_limit;
  o.max_redirects = 10;
  o.https_only = true;
  o.extra_ca_pem = settings.extra_ca_pem;
  return http::Client(std::move(o));
}

Result<Latest> fetch_latest(const Settings& settings) {
  const http::Client client = update_agent(settings);
  http::Request request;
  request.url = settings.base + "/zelk/latest.json";
  request.body_limit = latest_body_limit;
  auto response = client.send(request);
  if (!response) {
    if (response.error().silent) return fail(std::string(silent_server_text) + " : " + response.error().text);
    if (response.error().stage == http::Error::Stage::request)
      return fail("serveur de mises à jour injoignable : " + response.error().text);
    return fail(response.error().text);
  }
  if (!text::is_valid_utf8(response->body)) return fail("error decoding response body: invalid UTF-8");
  auto latest = read_latest(response->body);
  if (!latest) return fail("réponse du serveur illisible : " + latest.error());
  return latest;
}

std::optional<std::array<std::uint64_t, 3>> parse_version(std::string_view raw) {
  const std::string trimmed = text::trim_white_space(raw);
  std::string_view rest = trimmed;
  std::array<std::uint64_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    if ((dot == std::string_view::npos) != (i == 2)) return std::nullopt;
    std::string_view piece = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return std::nullopt;
      const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
      if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
      v = v * 10 + d;
    }
    out[i] = v;
  }
  return out;
}

bool is_newer(std::string_view candidate, std::string_view running) {
  auto c = parse_version(candidate);
  if (!c) return false;
  auto r = parse_version(running);
  if (!r) return true;
  return *c > *r;
}

}  // namespace zelk::update
