#pragma once
// A Steam app's achievement definitions: the Web API first, Steam's local schema
// file (appcache/stats/UserGameStatsSchema_APP.bin) only when the request fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "steam/keyvalues.hpp"
#include "steam/steam_http.hpp"

namespace zelk::steam {

struct SteamDef {
  std::string name;
  std::string desc;
  std::string icon;  // file name on Steam's image servers; may be empty
  std::uint32_t id = 0;
  bool hidden = false;

  bool operator==(const SteamDef&) const = default;
};

// A position in a JSON array.
struct JsonCursor {
  Json::const_iterator at;
  Json::const_iterator end;

  // Over the elements of an array; an empty cursor for anything else.
  static JsonCursor over(const Json& array);
};

// The next usable element of the Web API's "achievements" array, or nothing at the
// end. Elements that are not objects, archived, or without an "internal_key" in
// 0..2^32-1 are passed over.
std::optional<SteamDef> read_schema_record(JsonCursor& cursor);

// One text of an achievement's "display" section of the local schema: the field as
// a plain text, or per language (the asked one, else "english"); names compared
// without ASCII case. Empty when nothing usable is there.
std::string schema_text(const KvValue& display, std::string_view language, std::string_view field);

// The definitions of a local schema file's bytes in file order; nothing when the
// bytes do not read as key-values.
std::optional<std::vector<SteamDef>> schema_file_definitions(std::string_view bytes, std::string_view language);

// The definitions of the Web API's reply (an empty list for another shape).
std::vector<SteamDef> web_api_definitions(const Json& reply);

// Web API first; the local schema only when it fails; both failing gives the Web
// API's error text.
Result<std::vector<SteamDef>> fetch_steam_achievements(std::uint32_t app, std::string_view language,
                                                       const SteamConfig& config = default_steam_config());

}  // namespace zelk::steam
