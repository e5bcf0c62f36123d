#include "settings/launcher.hpp"

#include <array>
#include <cstdio>
#include <mutex>
#include <optional>

#include "base/files.hpp"
#include "platform/folders.hpp"

namespace zelk::settings {
namespace {

constexpr std::array<const char*, 8> field_names = {"intro", "sounds",  "notice_place", "notice_size",
                                                    "hover", "discord", "discord_app",  "theme"};
constexpr std::array<const char*, 8> places = {"top-left", "top",         "top-right", "left",
                                               "right",    "bottom-left", "bottom",    "bottom-right"};
constexpr std::size_t settings_read_limit = 1u << 20;

bool is_switch(std::size_t field) { return field == 0 || field == 1 || field == 4 || field == 5; }

Status set_field(Launcher& l, std::size_t field, const Json& v) {
  if (is_switch(field)) {
    if (!v.is_boolean()) return fail(invalid_type_text(v, "a boolean"));
    bool b = v.get<bool>();
    (field == 0 ? l.intro : field == 1 ? l.sounds : field == 4 ? l.hover : l.discord) = b;
    return {};
  }
  if (!v.is_string()) return fail(invalid_type_text(v, "a string"));
  std::string s = v.get<std::string>();
  (field == 2 ? l.notice_place : field == 3 ? l.notice_size : field == 6 ? l.discord_app : l.theme) = std::move(s);
  return {};
}

bool is_theme_name(const std::string& t) { return t.size() >= 1 && t.size() <= 64 && files::is_safe_name(t, "_-"); }

}  // namespace

Launcher default_launcher_settings() { return Launcher{}; }

Result<Launcher> decode_launcher(const Json& value) {
  Launcher l;
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      for (std::size_t f = 0; f < field_names.size(); ++f) {
        if (it.key() != field_names[f]) continue;
        ZELK_TRY_STATUS(set_field(l, f, it.value()));
      }
    }
    return l;
  }
  if (value.is_array()) {
    // The fields are taken first, as a sequence decoder does: a wrong value among
    // them is the error even when the array is also too long.
    for (std::size_t f = 0; f < value.size() && f < field_names.size(); ++f) ZELK_TRY_STATUS(set_field(l, f, value[f]));
    if (value.size() > field_names.size())
      return fail("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    return l;
  }
  return fail(invalid_type_text(value, "struct Launcher"));
}

Json launcher_to_json(const Launcher& l) {
  Json j = Json::object();
  j["intro"] = l.intro;
  j["sounds"] = l.sounds;
  j["notice_place"] = l.notice_place;
  j["notice_size"] = l.notice_size;
  j["hover"] = l.hover;
  j["discord"] = l.discord;
  j["discord_app"] = l.discord_app;
  j["theme"] = l.theme;
  return j;
}

namespace {

std::optional<Launcher> parse_launcher_file(const std::string& bytes) {
  JsonReadOptions options;
  // Only the record's own fields may not repeat; other keys are skipped whatever they hold.
  options.refuse_duplicate = [](std::size_t depth, const std::string& key) {
    if (depth != 1) return false;
    for (const char* f : field_names)
      if (key == f) return true;
    return false;
  };
  auto parsed = parse_json(bytes, options);
  if (!parsed) return std::nullopt;
  auto decoded = decode_launcher(*parsed);
  if (!decoded) return std::nullopt;
  return *decoded;
}

// A file that reads as the defaults may still hold the user's values beside one
// wrong one: a save moves it aside first instead of writing over it.
Status keep_unreadable_file(const std::filesystem::path& file) {
  auto bytes = files::read_file(file, settings_read_limit);
  if (bytes && parse_launcher_file(*bytes)) return {};
  // Nothing there, or a folder, which the write then refuses on its own.
  if (!bytes && (bytes.error().not_found() || bytes.error().code == EISDIR)) return {};
  auto aside = files::set_aside(file, damaged_launcher_file_name);
  if (!aside) return fail(aside.error());
  std::fprintf(stderr, "zelk: %s could not be read; it was kept as %s\n", files::path_text(file).c_str(),
               files::path_text(*aside).c_str());
  return {};
}

}  // namespace

Launcher load_launcher_settings(const std::filesystem::path& data_folder) {
  auto bytes = files::read_file(data_folder / launcher_file_name, settings_read_limit);
  if (!bytes) return default_launcher_settings();
  return parse_launcher_file(*bytes).value_or(default_launcher_settings());
}

Status save_launcher_settings(Launcher l) {
  auto folder = ZELK_TRY(platform::data_folder());
  std::string digits;
  for (char c : l.discord_app)
    if (c >= '0' && c <= '9' && digits.size() < 24) digits.push_back(c);
  l.discord_app = digits;
  bool known_place = false;
  for (const char* p : places) known_place = known_place || l.notice_place == p;
  if (!known_place) l.notice_place = "right";
  if (!is_theme_name(l.theme)) l.theme = "zelk";
  if (l.notice_size != "small" && l.notice_size != "medium" && l.notice_size != "large") l.notice_size = "medium";

  Json j = launcher_to_json(l);
  std::string text = "{\n";
  std::size_t i = 0;
  for (auto it = j.begin(); it != j.end(); ++it, ++i) {
    text += "  " + Json(it.key()).dump() + ": " + it.value().dump();
    text += i + 1 < j.size() ? ",\n" : "\n";
  }
  text += "}";
  // One save at a time; the atomic writer means readers see the old or the new file.
  static auto* save_mutex = new std::mutex;
  std::lock_guard lock(*save_mutex);
  const std::filesystem::path file = folder / launcher_file_name;
  ZELK_TRY_STATUS(keep_unreadable_file(file));
  return files::write_file_atomic(file, text);
}

}  // namespace zelk::settings
