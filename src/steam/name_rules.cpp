/*
 * Filters the names collected for a game and compares them with store results through normalised
 * keys, so that differences the key function removes do not count. It also reads small JSON files
 * whole, with a size limit. The list of seen keys belongs to the caller and has to be passed on
 * from name to name for duplicates to be noticed.
 */
#include "steam/name_rules.hpp"

#include <algorithm>

#include "base/files.hpp"
#include "base/text.hpp"
#include "base/title_key.hpp"
#include "steam/titles.hpp"

namespace zelk::steam {

namespace {

// Launcher manifests and info files are small; a huge one is not worth parsing.
constexpr std::size_t json_file_limit = 4u << 20;

}  // namespace

bool is_name_candidate(std::vector<std::string>& seen, std::string_view name) {
  std::string key = normalise_game_name(name);
  const bool long_enough = text::decode_utf8_lossy(key).size() >= 3;
  const bool generic = std::find(text::generic_name_words.begin(), text::generic_name_words.end(), key) !=
                       text::generic_name_words.end();
  const bool only_digits = std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Looked up before the key is added, otherwise every name would count as its own duplicate.
  // Rejected keys are recorded as well.
  const bool already = std::find(seen.begin(), seen.end(), key) != seen.end();
  seen.push_back(std::move(key));
  return long_enough && !generic && !only_digits && !already;
}

std::optional<StoreItem> any_name_matches(const std::vector<StoreItem>& items, std::string_view target,
                                          const std::function<std::string(std::string_view)>& key) {
  // The same function is applied to both sides, so the caller decides how loose the match is.
  const std::string want = key(target);
  for (const auto& item : items)
    if (key(item.name) == want) return item;
  return std::nullopt;
}

std::optional<Json> read_json_file(const std::filesystem::path& path) {
  auto bytes = files::read_file(path, json_file_limit);
  if (!bytes) return std::nullopt;
  auto value = parse_json(*bytes, lenient_json());
  if (!value) return std::nullopt;
  return std::move(*value);
}

}  // namespace zelk::steam
