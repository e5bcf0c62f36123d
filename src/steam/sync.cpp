/*
 * Keeps the stored achievement list of each library game up to date with Steam. A loop sweeps all
 * games, then sleeps until the interval passes or a wake-up arrives. For each game it loads the
 * stored list, and when that is stale it identifies the app, fetches the definitions, saves them
 * under the list lock and downloads the icons. The slow network work runs outside the lock, so the
 * stored state is checked again before it is replaced.
 */
#include "steam/sync.hpp"

#include <sys/stat.h>

#include <limits>
#include <mutex>

#include "library/library_file.hpp"
#include "library/view.hpp"
#include "steam/achievement_list.hpp"
#include "steam/choice.hpp"
#include "steam/icons.hpp"
#include "steam/identify.hpp"
#include "steam/languages.hpp"
#include "steam/schema.hpp"

namespace zelk::steam {
namespace {

bool is_plain_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool is_stale(const Kept& kept, std::string_view language, std::string_view exe, std::uint64_t now) {
  if (kept.lang != language || kept.exe != exe) return true;
  // The sum is capped at the largest value, because a time near the maximum would otherwise wrap
  // to a small limit and make the list look expired. A list is stale from the very second it
  // reaches the maximum age.
  std::uint64_t limit = kept.at > std::numeric_limits<std::uint64_t>::max() - list_max_age_seconds
                            ? std::numeric_limits<std::uint64_t>::max()
                            : kept.at + list_max_age_seconds;
  return now >= limit;
}

// library_ is built from the member data_folder_, as the parameter has been moved from by then.
// Members are initialised in declaration order, so data_folder_ has to be declared before
// library_.
DefinitionsSync::DefinitionsSync(AppHandle& app, fs::path data_folder, Clock& clock, SteamConfig config)
    : app_(app),
      data_folder_(std::move(data_folder)),
      clock_(clock),
      config_(std::move(config)),
      library_(data_folder_) {}

void DefinitionsSync::sweep() {
  // A copy: the games asked after during the sweep may read the file again.
  const std::vector<library::Game> games = library_.games();
  for (const library::Game& game : games) sync_game(game.id, game.exe);
}

bool DefinitionsSync::in_library(const std::string& id) {
  const std::vector<library::Game>& games = library_.games();
  // The id set is rebuilt only when the library's version differs from the one it was made from.
  // games() is called first because it may read the file again.
  if (ids_version_ != library_.version()) {
    ids_.clear();
    for (const library::Game& game : games) ids_.insert(game.id);
    ids_version_ = library_.version();
  }
  return ids_.contains(id);
}

void DefinitionsSync::sync_game(const std::string& id, const std::string& exe) {
  auto list_path = achievement_list_path(data_folder_, id);
  if (!list_path) return;
  std::optional<Kept> old = load_achievement_list(data_folder_, id);
  // A file that is not a stored list is the game's own catalogue: never touched.
  if (!old && is_plain_file(*list_path)) return;

  std::string language = steam_language();
  std::uint64_t now = clock_.unix_seconds();
  // A list that is still current costs no fetch, but its icons are requested again on each sweep.
  if (old && !is_stale(*old, language, exe, now)) {
    download_icons(data_folder_, id, old->steam, old->items, config_);
    return;
  }
  if (!library::is_existing_file(exe)) return;

  std::uint32_t app = 0;
  bool installed = false;
  bool chosen = false;
  // An app the user chose is kept as it is; identification runs only for the others.
  if (old && old->chosen) {
    app = old->steam;
    installed = old->installed;
    chosen = true;
  } else {
    auto found = identify_game(exe, config_);
    // A failed identification leaves everything as it was, for a later sweep to retry. A
    // successful one that finds no game goes on with app 0, and an empty list is stored, so the
    // question is not asked again until that list is stale.
    if (!found) return;
    if (*found) {
      app = (*found)->app;
      installed = (*found)->installed;
    }
  }

  std::vector<Entry> items;
  if (app != 0) {
    auto fetched = fetch_steam_achievements(app, language, config_);
    if (!fetched) return;
    for (SteamDef& def : *fetched)
      items.push_back(Entry{def.id, std::move(def.name), std::move(def.desc), def.hidden, std::move(def.icon)});
  }
  // Decides only whether the interface is told. A refresh with the same app and items is still
  // saved, which renews its time and language.
  bool changed = !old || old->items != items || old->steam != app;

  Kept fresh{app, installed, chosen, language, now, exe, std::move(items)};
  bool written = false;
  {
    // Held from the second read to the save, so that writers taking the same lock cannot slip in
    // between the check and the write.
    std::lock_guard lock(achievement_list_lock());
    std::optional<Kept> now_there = load_achievement_list(data_folder_, id);
    if (now_there) {
      // Another writer made a list meanwhile, or the user chose another app.
      if (!old) return;
      if (now_there->steam != old->steam || now_there->chosen != old->chosen) return;
      if (old->steam != app) delete_achievement_list(data_folder_, id);
    } else if (old) {
      return;  // deleted meanwhile, for instance with the game
    }
    // Asked again here because the game may have left the library during the fetch; saving then
    // would leave a list without a game.
    if (in_library(id)) written = save_achievement_list(data_folder_, id, fresh);
  }
  if (!written) return;

  download_icons(data_folder_, id, fresh.steam, fresh.items, config_);
  // The game may have been removed while its icons came in.
  if (!in_library(id)) delete_achievement_list(data_folder_, id);
  if (changed) (void)app_.emit("zelk-achievements", "main", Json(nullptr));
}

void run_definitions_sync(AppHandle& app, const fs::path& data_folder, Clock& clock, const SteamConfig& config) {
  // The channel is published before the first sweep, so a wake-up sent during that sweep waits in
  // it instead of being lost.
  WakeReceiver wake = [] {
    auto [sender, receiver] = make_wake_channel();
    // The slot holds the only sender, so a later channel's publication ends this loop.
    publish_steam_wake_sender(std::move(sender));
    return std::move(receiver);
  }();
  DefinitionsSync sync(app, data_folder, clock, config);
  for (;;) {
    sync.sweep();
    // A timeout and a wake-up both lead to another sweep; only a closed channel ends the loop.
    if (wake.wait_for(sweep_interval) == WakeReceiver::Wait::closed) return;
    // Wake-ups that came during the sweep count as one.
    wake.take_waiting();
  }
}

void steam_thread(AppHandle& app, fs::path data_folder) { run_definitions_sync(app, data_folder, system_clock()); }

}  // namespace zelk::steam
