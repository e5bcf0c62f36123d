#pragma once
// Which game an executable is: its Steam library's manifests, a steam_appid.txt
// beside it, or a search of the Steam store with the names found around it.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/folder_stops.hpp"
#include "steam/manifests.hpp"
#include "steam/steam_http.hpp"

namespace zelk::steam {

namespace fs = std::filesystem;

// Title keys of folder names that end the climb for folder-name candidates.
inline constexpr std::array<std::string_view, 14> container_folder_words = {
    "jeux",      "games",     "users",     "common",    "desktop",   "programs",     "goggames",
    "downloads", "documents", "steamapps", "epicgames", "xboxgames", "programfiles", "programfilesx86"};

inline constexpr std::size_t candidate_max_chars = 80;
inline constexpr std::size_t max_store_searches = 8;

// The title of the game's GOG info file, or else of the Epic Games Launcher manifest
// whose install folder holds the executable.
std::optional<std::string> store_client_name(const fs::path& exe);

// The names to search for, filtered and cut to 80 characters, in order: the store
// client's name, the version names, Unity's product name, the executable's name,
// the folder names. The folder climb ends where a drive root would (`stops`): no
// folder at or above the home folder, a mount point or a Wine prefix's drive_c is
// ever a name.
std::vector<std::string> name_candidates(const fs::path& exe, const std::vector<std::string>& version_names,
                                         const platform::FolderStops& stops = platform::FolderStops::for_this_user());

// The app id of the nearest usable steam_appid.txt (this folder and three above).
std::optional<std::uint32_t> steam_appid_near(const fs::path& exe);

// Nothing when the game is not identified; an error only when a store search fails.
Result<std::optional<GameMatch>> identify_game(const fs::path& exe, const SteamConfig& config = default_steam_config());

}  // namespace zelk::steam
