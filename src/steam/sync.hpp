#pragma once
// The definitions sync ("zelk-steam"): keeps every library game's stored Steam
// achievement list in the user's language, at most seven days old, with its icons.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>

#include "base/app.hpp"
#include "base/clock.hpp"
#include "playtime/library_copy.hpp"
#include "steam/achievement_list.hpp"
#include "steam/steam_http.hpp"

namespace zelk::steam {

namespace fs = std::filesystem;

inline constexpr std::uint64_t list_max_age_seconds = 604800;
inline constexpr std::chrono::seconds sweep_interval{1800};

// Whether a stored list must be fetched again: another language, another exe, or
// seven days old by the clock (a clock before 1970 reads 0 and never ages a list).
bool is_stale(const Kept& kept, std::string_view language, std::string_view exe, std::uint64_t now);

class DefinitionsSync {
 public:
  DefinitionsSync(AppHandle& app, fs::path data_folder, Clock& clock, SteamConfig config = default_steam_config());

  // One pass over the library, in library order.
  void sweep();

 private:
  void sync_game(const std::string& id, const std::string& exe);
  // Whether the library holds the game now.
  bool in_library(const std::string& id);

  AppHandle& app_;
  fs::path data_folder_;
  Clock& clock_;
  SteamConfig config_;
  // A sweep asks after each game it writes: the file is parsed again only when it
  // changed, so that a sweep stays linear in the number of games.
  playtime::LibraryCopy library_;
  std::unordered_set<std::string> ids_;
  std::uint64_t ids_version_ = 0;
};

// Publishes a new wake-up channel (dropping the sender of any earlier one), sweeps
// at once, then again after each burst of wake-ups or 1800 seconds after the end of
// the last sweep; returns when no sender is left.
void run_definitions_sync(AppHandle& app, const fs::path& data_folder, Clock& clock,
                          const SteamConfig& config = default_steam_config());

// The body of the thread "zelk-steam": run_definitions_sync with the system clock
// and Steam's own servers.
void steam_thread(AppHandle& app, fs::path data_folder);

}  // namespace zelk::steam
