#pragma once
// A game's unlocked list, DATA/achievements/ID.txt: lines "id progress time".
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "steam/keyvalues.hpp"

namespace zelk::steam {

namespace fs = std::filesystem;

struct Unlock {
  std::uint8_t pct = 0;           // 0 to 100
  std::uint64_t unlocked_at = 0;  // seconds since 1970; 0 while locked

  bool operator==(const Unlock&) const = default;
};

using UnlockedList = std::map<std::uint32_t, Unlock>;

// The first eight bytes of a list that follows Steam.
inline constexpr std::string_view steam_list_marker = "# steam\n";

// The text of a list: bad lines skipped, repeated ids merged (highest progress,
// earliest unlock); text that is not UTF-8 as a whole reads as empty.
UnlockedList parse_unlocked_list(std::string_view bytes);

// Empty for a missing, unreadable or non-UTF-8 file, and for an id that is not a game id.
UnlockedList read_unlocked_list(const fs::path& data_folder, std::string_view id);

// The next name of the listing ending in ".txt", without it; nothing at the end.
std::optional<std::string> next_txt_stem(fs::directory_iterator& listing);

// (achievement id, unlock time) of every unlock of a Steam statistics file, in file order.
std::vector<std::pair<std::uint32_t, std::uint64_t>> stats_file_unlocks(const KvSection& outer);

// The list that follows Steam: the marker, then "id 100 time" per unlock.
std::string steam_unlocked_text(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& unlocks);

// Replaces the game's list in one step, creating DATA/achievements; false on a bad
// id or any error. A crash mid-write leaves the old list whole.
bool write_unlocked_list(const fs::path& data_folder, std::string_view id, std::string_view text);

}  // namespace zelk::steam
