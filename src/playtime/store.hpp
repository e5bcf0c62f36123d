#pragma once
// The play-time store "playtime.json" in the library folder: per game the seconds
// played, the latest play, the days played and the built-in unlocks; for the
// launcher the days played, whether a game was taken up again, its own unlocks.
// The tracker is its only writer; everyone else reads the copy it publishes.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "base/result.hpp"
#include "library/library_file.hpp"

namespace zelk::playtime {

namespace fs = std::filesystem;

struct Play {
  std::uint64_t seconds = 0;
  std::uint64_t last = 0;                           // Unix seconds; 0: never 300 seconds in one session
  std::vector<std::int64_t> days;                   // day numbers, each once, in the order added
  std::map<std::uint32_t, std::uint64_t> unlocked;  // kind 1..6 -> unlock time

  bool operator==(const Play&) const = default;
};

struct Store {
  std::map<std::string, Play> games;  // by play key; std::map keeps byte order
  std::vector<std::int64_t> days;
  bool found_again = false;
  std::map<std::uint32_t, std::uint64_t> unlocked;  // launcher id 1..8 -> unlock time

  bool operator==(const Store&) const = default;
};

inline constexpr const char* play_file_name = "playtime.json";
inline constexpr const char* play_damaged_file_name = "playtime.damaged.json";

fs::path play_store_path(const fs::path& data_folder);

// "/" becomes "\", then the full Unicode lower case; nothing else.
std::string normalise_path(std::string_view path);

// The normalised exe, or the id as stored when the exe is empty.
std::string play_key(const library::Game& game);

// The file form: compact, maps in key order.
std::string store_text(const Store& store);
// The strict reader; the error says why the bytes are no store.
Result<Store> parse_store(std::string_view bytes);

// The writer's load, under the library lock so that it reads the file as the last
// save left it. No file: the empty store. Bytes that are no store: the file is set
// aside as "playtime.damaged.json" ("playtime.damaged-2.json" and so on, never over
// an earlier one) and the store is empty. Any other failure (no access, an I/O
// error, a damaged file that cannot be set aside) is an error: the caller must not
// take the store for empty, or its next save would erase the history.
Result<Store> load_play_store(const fs::path& data_folder);

// Replaces "playtime.json" in one step (the atomic writer), under the library lock;
// false when it failed (the old file then stays as it was).
bool save_play_store(const fs::path& data_folder, const Store& store);

// Replaces the process-wide copy that readers get.
void publish_play_store(const Store& store);

// A copy of the published store; before the first publish (in a process whose
// tracker does not run, always), the file as read now: empty when it cannot be
// read or is damaged, which only the writer's load sets aside.
Store play_store(const fs::path& data_folder);

// As library_unread, for the store's file: it does not read, or it has no game
// left while a damaged copy lies set aside.
std::optional<files::UnreadFile> play_store_unread(const fs::path& data_folder);

// One game's record, by its play key; the empty record when there is none.
Play play_record(const std::map<std::string, Play>& games, const library::Game& game);

// Adds without wrapping.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = a + b;
  return r < a ? UINT64_MAX : r;
}

}  // namespace zelk::playtime
