#pragma once
// A game's achievement definitions as read from zelk-library/achievements/ID.json:
// the stored Steam list or a catalogue of the game's own, with texts per language.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace zelk::steam {

namespace fs = std::filesystem;

using TextMap = std::map<std::string, std::string>;  // language tag to text, by key bytes

// A plain string, or one text per language.
struct Text {
  std::variant<std::string, TextMap> value;

  bool operator==(const Text&) const = default;
};

struct RawDef {
  std::uint32_t id = 0;
  Text name;
  Text desc;  // an empty plain string when absent
  std::uint32_t score = 0;
  bool secret = false;
};

struct RawCatalogue {
  enum class Form { list, full };
  Form form = Form::list;
  std::vector<RawDef> items;
  std::optional<Text> unlocked;  // the game's own heading for its unlock notices (full form only)
};

Result<Text> text_from_json(const Json& value);
Result<RawDef> raw_def_from_json(const Json& value);
// The file's bytes as a catalogue: the list form first, then the full form.
std::optional<RawCatalogue> parse_catalogue(std::string_view bytes);

// Nothing for an id outside ASCII letters, digits and '-', without touching a file.
std::optional<RawCatalogue> read_catalogue(const fs::path& data_folder, std::string_view id);

// One text of the map for the preferred tags (whole tag, Chinese script, primary
// subtag), then "en", then the first key; nothing only for an empty map.
std::optional<std::string> choose_text(const TextMap& texts, const std::vector<std::string>& languages);

// A plain text as is; a map through choose_text, empty when it chooses nothing.
std::string resolve_text(const Text& text, const std::vector<std::string>& languages);

// The achievement's stored icon (ID.png, then ID.jpg) as a "data:" URL.
std::optional<std::string> achievement_icon_url(const fs::path& data_folder, std::string_view id,
                                                std::uint32_t achievement);

}  // namespace zelk::steam
