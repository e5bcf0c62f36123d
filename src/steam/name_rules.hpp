#pragma once
// Rules for the names gathered around a game's executable: which ones may be a
// game's title, and which store result a name matches.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "steam/store_search.hpp"

namespace zelk::steam {

// Title keys that are never a game's name.
inline constexpr std::array<std::string_view, 44> generic_name_words = {
    "game",     "games",  "launcher",    "start", "play",         "setup",           "bin",     "binaries",
    "win32",    "win64",  "x64",         "x86",   "windows",      "windowsnoeditor", "release", "retail",
    "build",    "client", "shipping",    "main",  "app",          "application",     "program", "engine",
    "data",     "system", "unityplayer", "unity", "unrealengine", "unrealgame",      "ue4game", "bootstrappackagedgame",
    "electron", "javaw",  "java",        "nwjs",  "nw",           "python",          "dosbox",  "content",
    "common",   "www",    "dist",        "exe"};

// Appends the name's title key to `seen` and tells whether the name may be a title:
// a key of at least 3 characters, not generic, not only digits, not seen before.
bool is_name_candidate(std::vector<std::string>& seen, std::string_view name);

// The first item whose name has the same key as the target, or nothing.
std::optional<StoreItem> any_name_matches(const std::vector<StoreItem>& items, std::string_view target,
                                          const std::function<std::string(std::string_view)>& key);

// A whole file as one JSON value; nothing on any failure (missing, unreadable, too
// large, invalid, trailing data, a byte-order mark).
std::optional<Json> read_json_file(const std::filesystem::path& path);

}  // namespace zelk::steam
