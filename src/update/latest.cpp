/*
 * Fetches the update server's release description, decodes it and compares version numbers.
 * fetch_latest sends one request through update_agent, then read_latest runs LatestDecoder over
 * the body and turns the first fault into a message with its position. The decoder takes an object
 * or an array, and both forms read their values through field(), so the same type rules apply to
 * each. The order of field_names ties these together: it gives the array's order and the index
 * that field() switches on.
 */
#include "update/latest.hpp"

#include <limits>

#include "base/json.hpp"
#include "base/text.hpp"

namespace zelk::update {

namespace {

// Notes must stay last: the checks for required fields cover indexes 0 to 4, and field() reads
// notes in its default branch.
constexpr std::array<std::string_view, 6> field_names = {"version", "size", "sha256", "url", "signature", "notes"};

// Checks the record while reading it, as a typed decoder would: the first fault
// met, in document order, is the one told, with its place.
class LatestDecoder {
 public:
  explicit LatestDecoder(std::string_view text) : reader_(text, lenient_json()) {}

  // Call once per decoder, since reader_ only moves forward through the text.
  JsonRead<Latest> top() {
    Latest out;
    const std::optional<char> c = reader_.peek();
    if (c == '{') {
      if (auto r = struct_object(out); !r) return std::unexpected(r.error());
    } else if (c == '[') {
      if (auto r = struct_array(out); !r) return std::unexpected(r.error());
    } else {
      // The unexpected value is read whole before its type is refused, so a syntax fault inside it
      // is told first. The other field readers do the same.
      auto v = reader_.value();
      if (!v) return std::unexpected(v.error());
      return fault_here(invalid_type_text(*v, "struct Latest"));
    }
    if (auto rest = reader_.finish(); !rest) return std::unexpected(rest.error());
    return out;
  }

 private:
  std::unexpected<JsonFault> fault_here(std::string text) const {
    return std::unexpected(JsonFault{std::move(text), reader_.consumed()});
  }

  JsonRead<std::string> string_field() {
    if (reader_.peek() == '"') return reader_.string();
    auto v = reader_.value();
    if (!v) return std::unexpected(v.error());
    return fault_here(invalid_type_text(*v, "a string"));
  }

  JsonRead<std::uint64_t> size_field() {
    auto v = reader_.value();
    if (!v) return std::unexpected(v.error());
    // Unsigned is tested first. An integer left over, such as -5, has the right type but a bad
    // value; 1.5 or "5" is a wrong type.
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer()) return fault_here("invalid value: " + describe_json_value(*v) + ", expected u64");
    return fault_here(invalid_type_text(*v, "u64"));
  }

  JsonRead<std::map<std::string, std::string>> notes_field() {
    if (reader_.peek() != '{') {
      auto v = reader_.value();
      if (!v) return std::unexpected(v.error());
      return fault_here(invalid_type_text(*v, "a map"));
    }
    if (auto o = reader_.open(); !o) return std::unexpected(o.error());
    std::map<std::string, std::string> notes;
    for (;;) {
      auto k = reader_.next_key();
      if (!k) return std::unexpected(k.error());
      // No key means the object has closed, so an empty object gives an empty map.
      if (!*k) return notes;
      auto text = string_field();
      if (!text) return std::unexpected(text.error());
      notes[std::move(**k)] = std::move(*text);  // a repeated tag keeps its last text
    }
  }

  // The index must be below 6, as every value above 4 is read as notes.
  JsonRead<void> field(std::size_t index, Latest& out) {
    switch (index) {
      case 0:
        return assign(string_field(), out.version);
      case 1:
        return assign(size_field(), out.size);
      case 2:
        return assign(string_field(), out.sha256);
      case 3:
        return assign(string_field(), out.url);
      case 4:
        return assign(string_field(), out.signature);
      default:
        return assign(notes_field(), out.notes);
    }
  }

  template <class T>
  static JsonRead<void> assign(JsonRead<T> r, T& into) {
    // On a fault the target keeps its former value.
    if (!r) return std::unexpected(r.error());
    into = std::move(*r);
    return {};
  }

  JsonRead<void> struct_object(Latest& out) {
    std::array<bool, 6> seen{};
    if (auto o = reader_.open(); !o) return o;
    for (;;) {
      auto k = reader_.next_key();
      if (!k) return std::unexpected(k.error());
      if (!*k) break;
      std::size_t index = field_names.size();
      for (std::size_t i = 0; i < field_names.size(); ++i)
        if (**k == field_names[i]) index = i;
      // An unknown field is skipped, but its value must still be read so that the reader stands at
      // the next key. Repeats of unknown names are not refused.
      if (index == field_names.size()) {
        if (auto v = reader_.value(); !v) return std::unexpected(v.error());
        continue;
      }
      // Refused before the second value is read, with the fault placed at the end of the key.
      if (seen[index]) return std::unexpected(JsonFault{"duplicate field `" + **k + "`", reader_.key_end()});
      seen[index] = true;
      if (auto r = field(index, out); !r) return r;
    }
    // Notes may be absent and then stays empty. The first gap in field_names order is told: an
    // object with only "version" names `size`.
    for (std::size_t i = 0; i < 5; ++i)
      if (!seen[i]) return fault_here("missing field `" + std::string(field_names[i]) + "`");
    return {};
  }

  // The element's position selects its field. Five or six elements are accepted, four give
  // "invalid length 4", and a seventh is refused before it is read.
  JsonRead<void> struct_array(Latest& out) {
    if (auto o = reader_.open(); !o) return o;
    std::size_t count = 0;
    for (;;) {
      auto more = reader_.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
      // The fault is the extra element's first character.
      if (count == field_names.size()) return std::unexpected(JsonFault{"trailing characters", reader_.consumed() + 1});
      if (auto r = field(count, out); !r) return r;
      ++count;
    }
    if (count < 5)
      return fault_here("invalid length " + std::to_string(count) + ", expected struct Latest with 6 elements");
    return {};
  }

  JsonReader reader_;
};

}  // namespace

Result<Latest> read_latest(std::string_view text) {
  // Checked over the whole text before decoding, so this fault is told ahead of any JSON fault and
  // is placed at offset 0.
  if (!text::is_valid_utf8(text)) return fail("invalid unicode code point" + json_position_text(text, 0));
  LatestDecoder decoder(text);
  auto r = decoder.top();
  if (!r) return fail(r.error().text + json_position_text(text, r.error().consumed));
  return std::move(*r);
}

// Used for both the description and the release download, so a changed option affects both.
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
    // Silence is tested before the stage, so a server that stopped answering gets its own message
    // whatever the stage.
    if (response.error().silent) return fail(std::string(silent_server_text) + " : " + response.error().text);
    if (response.error().stage == http::Error::Stage::request)
      return fail("serveur de mises à jour injoignable : " + response.error().text);
    return fail(response.error().text);
  }
  // Tested here as well as in read_latest, so bad bytes are told as a decoding error without a
  // line and column.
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
    // Only one sign is removed: "+1" reads as 1, while "++1" fails on the digit test.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return std::nullopt;
      const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
      // Tested before multiplying, so v never wraps. With v = 1844674407370955161, a digit 5
      // reaches the 64-bit maximum and passes, and a 6 is refused.
      if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
      v = v * 10 + d;
    }
    out[i] = v;
  }
  return out;
}

bool is_newer(std::string_view candidate, std::string_view running) {
  auto c = parse_version(candidate);
  // A candidate that does not read is never newer, even when the running version does not read
  // either.
  if (!c) return false;
  auto r = parse_version(running);
  if (!r) return true;
  // Arrays compare part by part as numbers: 1.10.0 comes after 1.9.9, and equal versions are not
  // newer.
  return *c > *r;
}

}  // namespace zelk::update
