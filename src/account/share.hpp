#pragma once
// The shared games list: each game's name, play seconds and unlocked count, and
// three totals. No id, path, cover or date leaves the machine.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "library/library_file.hpp"
#include "playtime/store.hpp"

namespace zelk::account {

using ProgressOf = std::function<std::optional<std::pair<std::uint64_t, std::uint64_t>>(const std::string& id)>;

// From sources already read: the store, the library's games in file order, and
// each game's (unlocked, total) over its stored achievement list.
Json game_share_of(const playtime::Store& store, const std::vector<library::Game>& games, const ProgressOf& progress);

// From the data folder, read afresh.
Json build_game_share(const std::filesystem::path& data_folder);

}  // namespace zelk::account
