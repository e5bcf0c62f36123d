/*
 * Turns a Kept list into JSON text and back, and reads, writes and deletes it under the data
 * folder. Paths that hold a game id are built once is_game_id has passed it, so a bad id ends in
 * an empty or false result before a file is touched. Loading goes from path to bytes to the strict
 * parser; saving goes from path to folders to renderer to an atomic write. Deleting first loads
 * the list and goes on only if that succeeds. The functions here do not take achievement_list_lock
 * themselves; a caller holds it around its whole sequence.
 */
#include "steam/achievement_list.hpp"

#include <array>
#include <limits>
#include <system_error>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/text.hpp"

namespace zelk::steam {
namespace {

// The order is part of the format: parse_achievement_list puts the member at index i into f[i], so
// "chosen" must stay at index 2. In the array form the same indices are the positions of the
// values.
constexpr std::array<std::string_view, 7> kept_keys{"steam", "installed", "chosen", "lang", "at", "exe", "items"};
constexpr std::array<std::string_view, 5> entry_keys{"id", "name", "desc", "secret", "icon"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& keys, std::string_view k) {
  for (auto key : keys)
    if (key == k) return true;
  return false;
}

void put_string(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += text::hex_lower(std::string_view(&ch, 1));
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

const char* bool_text(bool b) { return b ? "true" : "false"; }

// Takes whole numbers from 0 up to and including max. A value held as signed passes when it is not
// negative; -1, 3.0 and "3" give nothing.
std::optional<std::uint64_t> as_u64(const Json& v, std::uint64_t max) {
  if (!v.is_number_unsigned()) {
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0) return std::nullopt;
  }
  auto n = v.get<std::uint64_t>();
  if (n > max) return std::nullopt;
  return n;
}

// Reads an entry as an object, ignoring unknown members, or as an array of exactly five values in
// entry_keys order. The pointers in f point into v; a null one marks a missing member, so they are
// checked before use.
std::optional<Entry> entry_from(const Json& v) {
  const Json* f[5] = {};
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it)
      for (std::size_t i = 0; i < entry_keys.size(); ++i)
        if (it.key() == entry_keys[i]) f[i] = &it.value();
  } else if (v.is_array() && v.size() == 5) {
    for (std::size_t i = 0; i < 5; ++i) f[i] = &v[i];
  } else {
    return std::nullopt;
  }
  for (auto* p : f)
    if (!p) return std::nullopt;
  auto id = as_u64(*f[0], std::numeric_limits<std::uint32_t>::max());
  if (!id || !f[1]->is_string() || !f[2]->is_string() || !f[3]->is_boolean() || !f[4]->is_string()) return std::nullopt;
  return Entry{static_cast<std::uint32_t>(*id), f[1]->get<std::string>(), f[2]->get<std::string>(), f[3]->get<bool>(),
               f[4]->get<std::string>()};
}

}  // namespace

bool is_game_id(std::string_view id) {
  // An empty id would make icons_folder name the folder shared by the games instead of one game's
  // own.
  if (id.empty()) return false;
  return files::is_safe_name(id, "-");
}

std::optional<fs::path> achievement_list_path(const fs::path& data_folder, std::string_view id) {
  if (!is_game_id(id)) return std::nullopt;
  return data_folder / "zelk-library" / "achievements" / (std::string(id) + ".json");
}

fs::path achievements_folder(const fs::path& data_folder) { return data_folder / "achievements"; }

std::optional<fs::path> unlocked_list_path(const fs::path& data_folder, std::string_view id) {
  if (!is_game_id(id)) return std::nullopt;
  return achievements_folder(data_folder) / (std::string(id) + ".txt");
}

std::optional<fs::path> icons_folder(const fs::path& data_folder, std::string_view id) {
  if (!is_game_id(id)) return std::nullopt;
  return achievements_folder(data_folder) / "icons" / std::string(id);
}

std::string render_achievement_list(const Kept& kept) {
  std::string out = "{\n";
  out += "  \"steam\": " + std::to_string(kept.steam) + ",\n";
  out += std::string("  \"installed\": ") + bool_text(kept.installed) + ",\n";
  out += std::string("  \"chosen\": ") + bool_text(kept.chosen) + ",\n";
  out += "  \"lang\": ";
  put_string(out, kept.lang);
  out += ",\n  \"at\": " + std::to_string(kept.at) + ",\n";
  out += "  \"exe\": ";
  put_string(out, kept.exe);
  out += ",\n  \"items\": ";
  if (kept.items.empty()) {
    out += "[]\n}";
    return out;
  }
  out += "[\n";
  for (std::size_t i = 0; i < kept.items.size(); ++i) {
    const Entry& e = kept.items[i];
    out += "    {\n      \"id\": " + std::to_string(e.id) + ",\n      \"name\": ";
    put_string(out, e.name);
    out += ",\n      \"desc\": ";
    put_string(out, e.desc);
    out += std::string(",\n      \"secret\": ") + bool_text(e.secret) + ",\n      \"icon\": ";
    put_string(out, e.icon);
    // JSON allows no comma after the last entry: of three items, 0 and 1 end in "},", item 2 in
    // "}".
    out += i + 1 < kept.items.size() ? "\n    },\n" : "\n    }\n";
  }
  out += "  ]\n}";
  return out;
}

std::optional<Kept> parse_achievement_list(std::string_view bytes) {
  JsonReadOptions options;
  // Known members may not repeat, at the top and inside entries; other members are
  // skipped with whatever they hold, objects alike. Keys come in document order, so
  // the last top-level key names the member being read.
  options.refuse_duplicate = [member = std::string()](std::size_t depth, const std::string& key) mutable {
    if (depth == 1) {
      member = key;
      return one_of(kept_keys, key);
    }
    // Entry keys stand at depth 3 in both forms: outer value, items, entry. The array form has no
    // top-level keys, so member stays empty there and must not switch the check off.
    return depth == 3 && (member.empty() || member == "items") && one_of(entry_keys, key);
  };
  auto doc = parse_json(bytes, options);
  if (!doc) return std::nullopt;
  const Json* f[7] = {};
  if (doc->is_object()) {
    for (auto it = doc->begin(); it != doc->end(); ++it)
      for (std::size_t i = 0; i < kept_keys.size(); ++i)
        if (it.key() == kept_keys[i]) f[i] = &it.value();
  } else if (doc->is_array() && doc->size() == 7) {
    for (std::size_t i = 0; i < 7; ++i) f[i] = &(*doc)[i];
  } else {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < 7; ++i)
    if (!f[i] && i != 2) return std::nullopt;  // only `chosen` may be missing
  Kept kept;
  auto steam = as_u64(*f[0], std::numeric_limits<std::uint32_t>::max());
  auto at = as_u64(*f[4], std::numeric_limits<std::uint64_t>::max());
  if (!steam || !at || !f[1]->is_boolean() || (f[2] && !f[2]->is_boolean()) || !f[3]->is_string() ||
      !f[5]->is_string() || !f[6]->is_array())
    return std::nullopt;
  kept.steam = static_cast<std::uint32_t>(*steam);
  kept.installed = f[1]->get<bool>();
  // A missing `chosen` reads as false; the null test has to come first.
  kept.chosen = f[2] && f[2]->get<bool>();
  kept.lang = f[3]->get<std::string>();
  kept.at = *at;
  kept.exe = f[5]->get<std::string>();
  kept.items.reserve(f[6]->size());
  for (const Json& item : *f[6]) {
    auto e = entry_from(item);
    // One bad entry refuses the whole list, so a caller never gets part of it.
    if (!e) return std::nullopt;
    kept.items.push_back(std::move(*e));
  }
  return kept;
}

std::optional<Kept> load_achievement_list(const fs::path& data_folder, std::string_view id) {
  auto path = achievement_list_path(data_folder, id);
  if (!path) return std::nullopt;
  auto bytes = files::read_file(*path);
  if (!bytes) return std::nullopt;
  return parse_achievement_list(*bytes);
}

bool save_achievement_list(const fs::path& data_folder, std::string_view id, const Kept& kept) {
  auto path = achievement_list_path(data_folder, id);
  if (!path) return false;
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return false;
  return files::write_file_atomic(*path, render_achievement_list(kept)).has_value();
}

void delete_achievement_list(const fs::path& data_folder, std::string_view id) {
  // This test keeps a file that does not read as a stored list, such as a game's own catalogue. It
  // also proves the id valid, so the three paths dereferenced below hold values.
  if (!load_achievement_list(data_folder, id)) return;
  std::error_code ec;
  fs::remove(*achievement_list_path(data_folder, id), ec);
  const auto txt = *unlocked_list_path(data_folder, id);
  // Only a list that follows Steam goes; one written by another program stays.
  if (auto text = files::read_file(txt); text && text::is_valid_utf8(*text) && text->starts_with("# steam\n"))
    fs::remove(txt, ec);
  fs::remove_all(*icons_folder(data_folder, id), ec);
}

// The mutex is never destroyed, so a thread still running during exit can lock it. It is not
// recursive: choose_achievement_list holds it while it loads, deletes and saves, so those
// functions must not lock it.
std::mutex& achievement_list_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

}  // namespace zelk::steam
