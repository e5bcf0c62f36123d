#pragma once
// A game's definitions with their texts resolved, and its unlocked count.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::steam {

namespace fs = std::filesystem;

struct LocalDef {
  std::string name;
  std::string desc;
  std::uint32_t id = 0;
  std::uint32_t score = 0;
  bool secret = false;

  bool operator==(const LocalDef&) const = default;
};

// In catalogue order; empty when no catalogue reads. The first form asks for the
// preferred languages once.
std::vector<LocalDef> localised_catalogue(const fs::path& data_folder, std::string_view id);
std::vector<LocalDef> localised_catalogue(const fs::path& data_folder, std::string_view id,
                                          const std::vector<std::string>& languages);

// (unlocked, total), or nothing for a game without definitions.
std::optional<std::pair<std::uint64_t, std::uint64_t>> achievement_progress(const fs::path& data_folder,
                                                                            std::string_view id);

}  // namespace zelk::steam
