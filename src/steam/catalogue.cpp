/*
 * Reads achievement definitions from JSON, either a bare array or an object with "items", and
 * resolves their texts and icons for display. read_catalogue fetches the bytes and parse_catalogue
 * turns them into RawDef values through raw_def_from_json and text_from_json. Texts keep their
 * languages until resolve_text picks one, so a parsed catalogue does not depend on the user's
 * settings. The parser's detailed errors end at parse_catalogue, which reports a failure as an
 * empty result.
 */
#include "steam/catalogue.hpp"

#include <array>

#include "base/files.hpp"
#include "base/text.hpp"
#include "platform/languages.hpp"
#include "steam/achievement_list.hpp"

namespace zelk::steam {
namespace {

constexpr std::array<std::string_view, 5> def_keys{"id", "name", "desc", "score", "secret"};

bool is_def_key(std::string_view k) {
  for (auto d : def_keys)
    if (d == k) return true;
  return false;
}

Result<std::uint32_t> u32_member(const Json& v) { return json_to_u32(v); }

// Icons are small pictures; a huge file there is not one of ours.
constexpr std::size_t icon_read_limit = 16u << 20;

}  // namespace

// A string fills the plain variant, an object the map. One value in the map that is not a string,
// null included, fails the whole text.
Result<Text> text_from_json(const Json& value) {
  Result<Text> out{std::in_place};
  if (value.is_string()) {
    out->value.emplace<std::string>(value.get<std::string>());
    return out;
  }
  if (value.is_object()) {
    auto& map = out->value.emplace<TextMap>();
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!it.value().is_string()) return fail("data did not match any variant of untagged enum Text");
      map[it.key()] = it.value().get<std::string>();
    }
    return out;
  }
  return fail("data did not match any variant of untagged enum Text");
}

// Needs id and name; the rest keep their defaults and unknown members are ignored. That lets
// entries of a stored Steam list pass as well: their "icon" is skipped and, having no "score",
// they get 0.
Result<RawDef> raw_def_from_json(const Json& value) {
  if (!value.is_object()) return fail(invalid_type_text(value, "struct RawDef"));
  RawDef def;
  bool has_id = false, has_name = false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = it.value();
    if (k == "id") {
      def.id = ZELK_TRY(u32_member(v));
      has_id = true;
    } else if (k == "name") {
      auto t = text_from_json(v);
      if (!t) return fail(t.error());
      def.name.value.swap(t->value);
      has_name = true;
    } else if (k == "desc") {
      auto t = text_from_json(v);
      if (!t) return fail(t.error());
      def.desc.value.swap(t->value);
    } else if (k == "score") {
      def.score = ZELK_TRY(u32_member(v));
    } else if (k == "secret") {
      if (!v.is_boolean()) return fail(invalid_type_text(v, "a boolean"));
      def.secret = v.get<bool>();
    }
  }
  // The flags are needed because 0 and an empty name are valid values and cannot show that a
  // member was absent.
  if (!has_id) return fail("missing field `id`");
  if (!has_name) return fail("missing field `name`");
  return def;
}

std::optional<RawCatalogue> parse_catalogue(std::string_view bytes) {
  // The top-level form decides at which depth definitions stand; their own members
  // may not repeat, a text map's repeated language keeps the last value.
  const auto first = bytes.find_first_not_of(" \t\r\n");
  // The form must be known before parsing, since the duplicate check runs while keys are being
  // read.
  const bool list_form = first != std::string_view::npos && bytes[first] == '[';
  JsonReadOptions options;
  // In the object form, only the definitions of "items" are checked: other members
  // are skipped with whatever they hold. Keys come in document order.
  options.refuse_duplicate = [list_form, member = std::string()](std::size_t depth, const std::string& key) mutable {
    // In [{"id":1}] the array is depth 1 and the definition's keys are at depth 2; in
    // {"items":[{"id":1}]} they are at depth 3. A text map lies one level deeper in either form,
    // so its languages escape the check.
    if (list_form) return depth == 2 && is_def_key(key);
    if (depth == 1) {
      member = key;
      return key == "items" || key == "unlocked";
    }
    return depth == 3 && member == "items" && is_def_key(key);
  };
  auto doc = parse_json(bytes, options);
  if (!doc) return std::nullopt;
  RawCatalogue cat;
  const Json* items = nullptr;
  if (doc->is_array()) {
    items = &*doc;
  } else if (doc->is_object()) {
    cat.form = RawCatalogue::Form::full;
    auto it = doc->find("items");
    if (it == doc->end() || !it->is_array()) return std::nullopt;
    items = &*it;
    // A null heading counts as absent, but one of another wrong type refuses the whole catalogue.
    if (auto u = doc->find("unlocked"); u != doc->end() && !u->is_null()) {
      auto text = text_from_json(*u);
      if (!text) return std::nullopt;
      cat.unlocked = std::move(*text);
    }
  } else {
    return std::nullopt;
  }
  cat.items.reserve(items->size());
  for (const Json& item : *items) {
    auto def = raw_def_from_json(item);
    // One faulty definition refuses the file; there is no partial catalogue.
    if (!def) return std::nullopt;
    cat.items.push_back(std::move(*def));
  }
  return cat;
}

// A bad id, an unreadable file and a faulty one look the same to the caller: all give nothing.
std::optional<RawCatalogue> read_catalogue(const fs::path& data_folder, std::string_view id) {
  auto path = achievement_list_path(data_folder, id);
  if (!path) return std::nullopt;
  auto bytes = files::read_file(*path);
  if (!bytes) return std::nullopt;
  return parse_catalogue(*bytes);
}

std::optional<std::string> choose_text(const TextMap& texts, const std::vector<std::string>& languages) {
  return platform::choose_language_text(texts, languages);
}

std::string resolve_text(const Text& t, const std::vector<std::string>& languages) {
  if (auto* s = std::get_if<std::string>(&t.value)) return *s;
  // An empty map has no text to choose and becomes an empty string.
  return choose_text(std::get<TextMap>(t.value), languages).value_or("");
}

// Builds the URL from the file itself, so it stays usable without access to the disk. The media
// type follows from the extension, not from the content.
std::optional<std::string> achievement_icon_url(const fs::path& data_folder, std::string_view id,
                                                std::uint32_t achievement) {
  auto folder = icons_folder(data_folder, id);
  if (!folder) return std::nullopt;
  const std::string stem = std::to_string(achievement);
  // The order sets the preference: for achievement 12, 12.jpg is tried only if 12.png gives no
  // bytes.
  for (auto [ext, type] : {std::pair{".png", "image/png"}, std::pair{".jpg", "image/jpeg"}}) {
    auto bytes = files::read_file(*folder / (stem + ext), icon_read_limit);
    if (bytes) return std::string("data:") + type + ";base64," + text::base64_encode(*bytes);
  }
  return std::nullopt;
}

}  // namespace zelk::steam
