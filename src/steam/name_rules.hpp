#pragma once
// Rules for the names gathered around a game's executable: which ones may be a
// game's title, and which store result a name matches.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "steam/store_search.hpp"

namespace zelk::steam {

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
