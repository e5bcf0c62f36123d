#pragma once
// The play-time tracker: every 5 seconds it sees which library games run, credits
// them the time passed, keeps a play session per game, the days played and the
// built-in unlocks (with a notice each), and keeps the store file up to date.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/app.hpp"
#include "base/clock.hpp"
#include "notices/notice.hpp"
#include "platform/processes.hpp"
#include "playtime/detection.hpp"
#include "playtime/library_copy.hpp"
#include "playtime/store.hpp"

namespace zelk::playtime {

namespace fs = std::filesystem;

inline constexpr std::chrono::seconds tick_interval{5};

// The game being played as the tracker saw it at its last tick: the name of the
// first library game running, or none.
std::optional<std::string> tracked_game();

struct PlaySession {
  std::uint64_t seconds = 0;
  std::uint64_t absent = 0;
  bool returning = false;
};

// Whole seconds a tick credits for the time since the previous one: rounded to
// the nearest, halves up, 0 for a clock going back, at most 10.
std::uint64_t counted_seconds(std::chrono::steady_clock::duration elapsed);

using NoticeSink = std::function<void(notices::Notice)>;

class Tracker {
 public:
  Tracker(AppHandle& app, fs::path data_folder, Clock& clock, platform::ProcessList& processes, NoticeSink notify);

  // Loads the store and publishes it. A store that cannot be read is tried again
  // at each tick; until it reads, nothing is credited and nothing is saved.
  void start();
  // One round, without the sleep before it.
  void tick();

  bool loaded() const { return loaded_; }
  bool dirty() const { return dirty_; }
  const Store& store() const { return store_; }
  const std::map<std::string, PlaySession>& sessions() const { return sessions_; }

 private:
  bool try_load();
  void save();

  AppHandle& app_;
  fs::path data_folder_;
  Clock& clock_;
  platform::ProcessList& processes_;
  NoticeSink notify_;
  // Read again only when the library file changes.
  LibraryCopy library_;

  Store store_;
  bool loaded_ = false;
  std::map<std::string, PlaySession> sessions_;
  ProcessCache cache_;
  std::chrono::steady_clock::time_point previous_tick_{};
  std::chrono::steady_clock::time_point last_write_{};
  bool dirty_ = false;
};

// The loop: start, then a tick every 5 seconds, for ever.
[[noreturn]] void track_playtime(AppHandle& app, const fs::path& data_folder, Clock& clock, Sleeper& sleeper,
                                 platform::ProcessList& processes, NoticeSink notify);
[[noreturn]] void track_playtime(AppHandle& app, const fs::path& data_folder);

// Body of the thread "zelk-playtime".
[[noreturn]] void playtime_thread(AppHandle& app, fs::path data_folder);

}  // namespace zelk::playtime
