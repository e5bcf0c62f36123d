/*
 * Gathers an app's achievement definitions from Steam's Web API or, when that request fails, from
 * the binary schema file in the local Steam folder. Both routes end in the same SteamDef records:
 * the reply is walked with a JSON cursor that skips unusable elements, the file through nested
 * key-value sections. Malformed entries are dropped one by one rather than failing the whole list.
 */
#include "steam/schema.hpp"

#include "base/files.hpp"
#include "base/text.hpp"
#include "steam/install.hpp"
#include "steam/manifests.hpp"

namespace zelk::steam {

namespace {

// A member that is missing or not a string reads as "".
std::string trimmed_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return text::trim_white_space(it->get_ref<const std::string&>());
}

// Steam's schema files are a few hundred KiB; far larger is not one.
constexpr std::size_t schema_file_limit = 64u << 20;

}  // namespace

JsonCursor JsonCursor::over(const Json& array) {
  // The returned iterators outlive this call, so the substitute empty array must too; it is made
  // once and never destroyed. For a real array the cursor only borrows, and the caller has to keep
  // that JSON alive and unchanged.
  static const Json* empty = new Json(Json::array());
  const Json& a = array.is_array() ? array : *empty;
  return JsonCursor{a.begin(), a.end()};
}

std::optional<SteamDef> read_schema_record(JsonCursor& cursor) {
  while (cursor.at != cursor.end) {
    const Json& element = *cursor.at;
    // Advances before any test, so each "continue" moves on and the next call resumes after the
    // element returned.
    ++cursor.at;
    if (!element.is_object()) continue;
    // Only a boolean true archives an element; a missing member or another type, such as the
    // number 1, leaves it in.
    if (auto archived = element.find("archived");
        archived != element.end() && archived->is_boolean() && archived->get<bool>())
      continue;
    auto key = element.find("internal_key");
    if (key == element.end()) continue;
    auto id = json_to_u32(*key);
    if (!id) continue;
    SteamDef def;
    def.id = *id;
    def.name = trimmed_member(element, "localized_name");
    // The internal name stands in when the localised one is missing, not a string, or blank after
    // trimming.
    if (def.name.empty()) def.name = trimmed_member(element, "internal_name");
    def.desc = trimmed_member(element, "localized_desc");
    def.icon = trimmed_member(element, "icon");
    auto hidden = element.find("hidden");
    def.hidden = hidden != element.end() && hidden->is_boolean() && hidden->get<bool>();
    return def;
  }
  return std::nullopt;
}

std::string schema_text(const KvValue& display, std::string_view language, std::string_view field) {
  const KvSection* section = display.section();
  if (!section) return {};
  const KvNode* child = kv_child(*section, field);
  if (!child) return {};
  // A field stored as plain text applies to every language and is returned as it is, even when
  // empty.
  if (const std::string_view* t = child->value.text()) return std::string(*t);
  const KvSection* per_language = child->value.section();
  if (!per_language) return {};
  // An empty text in the asked language counts as absent, so English is still tried.
  if (const KvNode* wanted = kv_child(*per_language, language))
    if (const std::string_view* t = wanted->value.text(); t && !t->empty()) return std::string(*t);
  if (const KvNode* english = kv_child(*per_language, "english"))
    if (const std::string_view* t = english->value.text(); t && !t->empty()) return std::string(*t);
  return {};
}

std::optional<std::vector<SteamDef>> schema_file_definitions(std::string_view bytes, std::string_view language) {
  auto outer = read_kv_file(bytes);
  if (!outer) return std::nullopt;
  std::vector<SteamDef> defs;
  // Bytes that parse but lack the expected sections give an empty list, which callers can tell
  // from the "nothing" of unreadable bytes. Only the first top-level node is taken as the root.
  if (outer->empty() || !outer->front().value.is_section()) return defs;
  const KvSection& root = *outer->front().value.section();
  const KvNode* stats = kv_child(root, "stats");
  if (!stats || !stats->value.is_section()) return defs;
  for (const KvNode& stat : *stats->value.section()) {
    const KvSection* stat_section = stat.value.section();
    if (!stat_section) continue;
    const KvNode* bits = kv_child(*stat_section, "bits");
    if (!bits || !bits->value.is_section()) continue;
    for (const KvNode& bit : *bits->value.section()) {
      auto stat_number = parse_decimal_u32(stat.name);
      auto bit_number = parse_decimal_u32(bit.name);
      // These bounds keep the combined id within 32 bits: 16777215 * 256 + 255 is exactly
      // 4294967295. Names that are not plain decimals are skipped too.
      if (!stat_number || !bit_number || *stat_number > 16777215u || *bit_number > 255u) continue;
      const KvSection* bit_section = bit.value.section();
      if (!bit_section || bit_section->empty()) continue;
      const KvNode* display = kv_child(*bit_section, "display");
      if (!display) continue;
      SteamDef def;
      // The bit fills the low 8 bits and the stat number the rest, so each pair has its own id:
      // stat 3, bit 5 gives 773.
      def.id = *stat_number * 256u + *bit_number;
      def.name = schema_text(display->value, language, "name");
      // With no display name in the asked language or in English, the "name" beside "display" in
      // the bit's section is used; if that is empty too, the definition is kept without a name.
      if (def.name.empty()) {
        if (const KvNode* api_name = kv_child(*bit_section, "name"))
          if (const std::string_view* t = api_name->value.text(); t && !t->empty()) def.name = *t;
      }
      def.desc = schema_text(display->value, language, "desc");
      def.hidden = schema_text(display->value, language, "hidden") == "1";
      def.icon = schema_text(display->value, language, "icon");
      defs.push_back(std::move(def));
    }
  }
  return defs;
}

std::vector<SteamDef> web_api_definitions(const Json& reply) {
  std::vector<SteamDef> defs;
  if (!reply.is_object()) return defs;
  auto response = reply.find("response");
  if (response == reply.end() || !response->is_object()) return defs;
  auto list = response->find("achievements");
  if (list == response->end() || !list->is_array()) return defs;
  JsonCursor cursor = JsonCursor::over(*list);
  while (auto def = read_schema_record(cursor)) defs.push_back(std::move(*def));
  return defs;
}

Result<std::vector<SteamDef>> fetch_steam_achievements(std::uint32_t app, std::string_view language,
                                                       const SteamConfig& config) {
  auto reply = steam_get_json(config.web_api + "/IPlayerService/GetGameAchievements/v1/",
                              {{"appid", std::to_string(app)}, {"language", std::string(language)}}, config);
  // Any reply that parses as JSON settles the matter, even one that yields no definitions; the
  // local file is then not consulted.
  if (reply) return web_api_definitions(*reply);
  auto folder = steam_folder();
  // From here on each failure returns the request's error, not the file's. The error is moved out,
  // which is fine because only one of these returns can run.
  if (!folder) return fail(std::move(reply).error());
  auto bytes = files::read_file(stats_schema_path(*folder, app), schema_file_limit);
  if (!bytes) return fail(std::move(reply).error());
  auto defs = schema_file_definitions(*bytes, language);
  if (!defs) return fail(std::move(reply).error());
  return std::move(*defs);
}

}  // namespace zelk::steam
