/*
 * Joins a game's catalogue with the user's languages and its unlocked list. The catalogue's texts
 * are resolved first, and the progress count then runs over those definitions, looking up each id
 * among the unlocked entries.
 */
#include "steam/progress.hpp"

#include "platform/languages.hpp"
#include "steam/catalogue.hpp"
#include "steam/unlocked.hpp"

namespace zelk::steam {

std::vector<LocalDef> localised_catalogue(const fs::path& data_folder, std::string_view id) {
  return localised_catalogue(data_folder, id, platform::preferred_languages());
}

std::vector<LocalDef> localised_catalogue(const fs::path& data_folder, std::string_view id,
                                          const std::vector<std::string>& languages) {
  std::vector<LocalDef> out;
  auto cat = read_catalogue(data_folder, id);
  // An unreadable catalogue and one without items look the same to callers: both give an empty
  // list.
  if (!cat) return out;
  out.reserve(cat->items.size());
  for (const RawDef& def : cat->items)
    out.push_back(
        LocalDef{resolve_text(def.name, languages), resolve_text(def.desc, languages), def.id, def.score, def.secret});
  return out;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> achievement_progress(const fs::path& data_folder,
                                                                            std::string_view id) {
  const auto defs = localised_catalogue(data_folder, id);
  if (defs.empty()) return std::nullopt;
  const UnlockedList unlocked = read_unlocked_list(data_folder, id);
  std::uint64_t count = 0;
  // An entry whose time is 0 counts as still locked. Unlocked ids without a definition are
  // ignored, so the count cannot exceed the total.
  for (const LocalDef& def : defs)
    if (auto it = unlocked.find(def.id); it != unlocked.end() && it->second.unlocked_at != 0) ++count;
  return std::pair<std::uint64_t, std::uint64_t>{count, defs.size()};
}

}  // namespace zelk::steam
