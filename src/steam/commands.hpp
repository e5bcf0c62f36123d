#pragma once
// The Steam commands of the page: the store search and the choice of the app that
// a game's achievement list comes from.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "steam/steam_http.hpp"

namespace zelk::steam {

// At most this many characters of the trimmed name are sent to the store.
inline constexpr std::size_t search_name_max_chars = 80;

// The name trimmed of white space at both ends, cut to its first 80 characters.
std::string search_term(std::string_view name);

// "search_games": an array of {app, name}, empty without a request for a blank name.
Result<Json> search_games_command(const std::string& name, const SteamConfig& config = default_steam_config());

// "choose_game": makes the app the source of the game's list, then wakes the sync.
Result<Json> choose_game_command(const std::string& id, std::uint32_t app);

}  // namespace zelk::steam
