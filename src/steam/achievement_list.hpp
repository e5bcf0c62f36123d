#pragma once
// Each game's stored achievement list (zelk-library/achievements/ID.json) and the
// places of the other files of a game's achievements.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::steam {

namespace fs = std::filesystem;

// One achievement of a stored list; members in file order.
struct Entry {
  std::uint32_t id = 0;
  std::string name;
  std::string desc;
  bool secret = false;
  std::string icon;  // file name on Steam's image server; may be empty

  bool operator==(const Entry&) const = default;
};

// One game's stored list; members in file order.
struct Kept {
  std::uint32_t steam = 0;  // 0: no app known, no items
  bool installed = false;
  bool chosen = false;
  std::string lang;
  std::uint64_t at = 0;  // seconds since 1970
  std::string exe;
  std::vector<Entry> items;

  bool operator==(const Kept&) const = default;
};

// Game ids are ASCII letters, digits and '-' only; every path below refuses others,
// so that an id from a hand-edited library never leaves the data folder.
bool is_game_id(std::string_view id);

// DATA/zelk-library/achievements/ID.json
std::optional<fs::path> achievement_list_path(const fs::path& data_folder, std::string_view id);
// DATA/achievements
fs::path achievements_folder(const fs::path& data_folder);
// DATA/achievements/ID.txt
std::optional<fs::path> unlocked_list_path(const fs::path& data_folder, std::string_view id);
// DATA/achievements/icons/ID
std::optional<fs::path> icons_folder(const fs::path& data_folder, std::string_view id);

// The file form, byte for byte (two-space indentation, no final line end).
std::string render_achievement_list(const Kept& kept);
// The strict reader on bytes: nothing on any fault.
std::optional<Kept> parse_achievement_list(std::string_view bytes);

std::optional<Kept> load_achievement_list(const fs::path& data_folder, std::string_view id);
// Creates the folders, then replaces the file in one step (a crash leaves the old
// list or the new one, never a torn file that would pass for the game's own).
bool save_achievement_list(const fs::path& data_folder, std::string_view id, const Kept& kept);
// Deletes the stored list, the unlocked list that follows Steam and the icons; does
// nothing when no stored list reads. Errors are ignored.
void delete_achievement_list(const fs::path& data_folder, std::string_view id);

// Held by the definitions sync and the choice while they read, delete and rewrite a list.
std::mutex& achievement_list_lock();

}  // namespace zelk::steam
