/*
 * Turns the list of running games into credited play time, unlocks and notices. Each tick measures
 * the time passed, finds the running games, credits their records in the store, then publishes,
 * saves when due and sends the notices, in that order. Sessions live only in memory and decide
 * when play counts as a played day or a return; the store holds what lasts. The name of the game
 * being played sits apart in a slot with its own mutex, because other threads may ask for it.
 */
#include "playtime/tracker.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "library/library_file.hpp"
#include "library/session.hpp"
#include "playtime/achievements.hpp"

namespace zelk::playtime {
namespace {

struct TrackedSlot {
  std::mutex mutex;
  std::optional<std::string> name;
};

// Never deleted, so a thread that still asks while the program exits finds a live mutex.
TrackedSlot& tracked_slot() {
  static auto* slot = new TrackedSlot;
  return *slot;
}

void set_tracked_game(std::optional<std::string> name) {
  TrackedSlot& slot = tracked_slot();
  std::lock_guard lock(slot.mutex);
  slot.name = std::move(name);
}

constexpr std::uint64_t returning_after = 2592000;  // 30 days
constexpr std::uint64_t session_minimum = 300;      // seconds before a session counts as play
// An absence of up to 60 seconds keeps the session, so a game restarted quickly goes on with its
// count.
constexpr std::uint64_t session_absent_limit = 60;
constexpr std::chrono::seconds write_interval{30};

// Collected while crediting and sent only after the store has been published and its save
// attempted.
struct PendingUnlock {
  std::optional<std::string> key;  // none: the launcher's own
  const char* title;
  const char* mark;
  std::uint32_t points;
};

template <class T>
void add_once(std::vector<T>& list, const T& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

std::optional<std::string> tracked_game() {
  TrackedSlot& slot = tracked_slot();
  std::lock_guard lock(slot.mutex);
  return slot.name;
}

// The cap keeps a long gap between ticks from counting as play: 2.5 s gives 3, 0.4 s gives 0, an
// hour gives 10.
std::uint64_t counted_seconds(std::chrono::steady_clock::duration elapsed) {
  if (elapsed <= std::chrono::steady_clock::duration::zero()) return 0;
  if (elapsed > std::chrono::seconds(10)) return 10;
  const double s = std::chrono::duration<double>(elapsed).count();
  return static_cast<std::uint64_t>(std::llround(s));
}

// library_ is built from the member, not the parameter, which has been moved from by then;
// data_folder_ must therefore stay declared before library_.
Tracker::Tracker(AppHandle& app, fs::path data_folder, Clock& clock, platform::ProcessList& processes,
                 NoticeSink notify)
    : app_(app),
      data_folder_(std::move(data_folder)),
      clock_(clock),
      processes_(processes),
      notify_(std::move(notify)),
      library_(data_folder_) {}

// On failure store_ and loaded_ stay as they were, so the next tick can simply call it again.
bool Tracker::try_load() {
  auto loaded = load_play_store(data_folder_);
  if (!loaded) return false;
  store_ = std::move(*loaded);
  loaded_ = true;
  publish_play_store(store_);
  return true;
}

void Tracker::start() {
  previous_tick_ = clock_.monotonic();
  last_write_ = previous_tick_;
  dirty_ = false;
  try_load();
}

void Tracker::save() {
  const bool saved = save_play_store(data_folder_, store_);
  // Set after a failed save too, which spaces the idle retries 30 seconds apart.
  last_write_ = clock_.monotonic();
  // A failed save keeps the mark, so the seconds still reach the file later.
  if (saved) dirty_ = false;
}

void Tracker::tick() {
  const auto instant = clock_.monotonic();
  const std::uint64_t counted = counted_seconds(instant - previous_tick_);
  // Moves on even when the store is not loaded yet, so the time spent waiting for it is dropped
  // and not credited in one lump.
  previous_tick_ = instant;

  const std::vector<library::Game>& games = library_.games();
  const std::vector<std::string> running = detect_running_games(games, cache_, processes_, library::started_groups());
  // Must follow the detection, which works on the same cache.
  library::forget_started_groups(cache_.ended_groups);

  std::optional<std::string> playing;
  // Most ticks nothing runs: no play key is worth making then.
  for (std::size_t i = 0; i < games.size() && !running.empty(); ++i) {
    if (std::find(running.begin(), running.end(), play_key(games[i])) != running.end()) {
      playing = games[i].name;
      break;
    }
  }
  set_tracked_game(std::move(playing));

  // Until the store has been read, crediting would build a store that the next
  // save puts over the real history.
  if (!loaded_ && !try_load()) return;
  if (running.empty() && sessions_.empty()) {
    // Seconds whose save failed are tried again, gently, until they reach the file.
    if (dirty_ && clock_.monotonic() - last_write_ >= write_interval) save();
    return;
  }

  // Dates come from the wall clock, durations from the monotonic one; a single reading gives
  // everything in this tick the same time.
  const std::uint64_t now = clock_.unix_seconds();
  const std::int64_t today = clock_.local_day();
  std::vector<PendingUnlock> pending;

  for (const auto& key : running) {
    // Creates an empty record the first time a game is seen.
    Play& play = store_.games[key];
    auto [it, fresh] = sessions_.try_emplace(key);
    PlaySession& session = it->second;
    // Decided once, when the session begins, because play.last is overwritten below after 300
    // seconds. The check now >= play.last stops the unsigned subtraction from wrapping if the
    // clock was set back. With last = 1000000, a start at 3592000 is exactly 30 days later and
    // counts as returning.
    if (fresh) session.returning = play.last != 0 && now >= play.last && now - play.last >= returning_after;
    session.absent = 0;
    session.seconds = saturating_add(session.seconds, counted);
    play.seconds = saturating_add(play.seconds, counted);
    // Total seconds grow from the first tick, but the latest play and the days wait for this
    // threshold. It runs again at each later tick, so a session going past midnight adds the new
    // day as well.
    if (session.seconds >= session_minimum) {
      play.last = now;
      if (session.returning) store_.found_again = true;
      add_once(play.days, today);
      add_once(store_.days, today);
    }
    for (const auto& row : game_achievement_table) {
      if (game_achievement_value(play, row.kind) < game_achievement_goal(row.kind)) continue;
      // Tests and records in one step: a kind already unlocked keeps its first time and sends no
      // second notice.
      if (!play.unlocked.try_emplace(row.kind, now).second) continue;
      pending.push_back({key, row.title, row.mark, row.points});
    }
  }

  // Comes after the game loop, since launcher progress is computed from the store just updated.
  if (!running.empty()) {
    for (const auto& row : launcher_achievement_table) {
      const Progress p = launcher_achievement_progress(store_, row.id);
      if (p.value < p.goal) continue;
      if (!store_.unlocked.try_emplace(row.id, now).second) continue;
      pending.push_back({std::nullopt, row.title, row.mark, row.points});
    }
  }

  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (std::find(running.begin(), running.end(), it->first) != running.end()) {
      ++it;
      continue;
    }
    it->second.absent = saturating_add(it->second.absent, counted);
    // With 5-second ticks the twelfth absent tick reaches 60 and keeps the session; the
    // thirteenth, at 65, ends it.
    it = it->second.absent > session_absent_limit ? sessions_.erase(it) : std::next(it);
  }

  publish_play_store(store_);

  if (!running.empty() || !pending.empty()) dirty_ = true;
  // An unlock is written at once, and so is the remainder when the last game stops. If that save
  // fails, it is retried at each tick while a session lingers, then every 30 seconds.
  bool write = false;
  if (!pending.empty()) write = true;
  else if (running.empty()) write = dirty_;
  else write = std::chrono::duration_cast<std::chrono::seconds>(clock_.monotonic() - last_write_) >= write_interval;
  if (write) save();

  for (const auto& unlock : pending) {
    notices::Notice notice;
    notice.heading = "Succès Zelk débloqué";
    notice.game = "Zelk";
    // The heading name stays "Zelk" for the launcher's own unlocks, or when no library game has
    // the key.
    if (unlock.key) {
      for (const auto& game : games) {
        if (play_key(game) == *unlock.key) {
          notice.game = game.name;
          break;
        }
      }
    }
    notice.name = unlock.title;
    notice.score = unlock.points;
    notice.mark = std::string(unlock.mark);
    notice.seq = 0;
    notice.scale = 1.0;
    if (notify_) notify_(std::move(notice));
  }
  // The page reads play time from the published copy: it is told whenever credited
  // time is written (at most every 30 s while a game runs, once when it stops, and
  // with each unlock), so a figure on screen never waits for a restart.
  if (write) app_.emit("zelk-achievements", "main", Json(nullptr));
}

void track_playtime(AppHandle& app, const fs::path& data_folder, Clock& clock, Sleeper& sleeper,
                    platform::ProcessList& processes, NoticeSink notify) {
  Tracker tracker(app, data_folder, clock, processes, std::move(notify));
  tracker.start();
  for (;;) {
    sleeper.sleep_for(tick_interval);
    tracker.tick();
  }
}

}  // namespace zelk::playtime
