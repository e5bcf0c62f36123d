#include "steam/watcher.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <set>
#include <system_error>

#include "base/files.hpp"
#include "base/text.hpp"
#include "library/library_file.hpp"
#include "platform/languages.hpp"
#include "steam/achievement_list.hpp"
#include "steam/catalogue.hpp"
#include "steam/install.hpp"
#include "steam/languages.hpp"
#include "steam/progress.hpp"
#include "steam/unlocked.hpp"

namespace zelk::steam {
namespace {

// Lists are a few kilobytes; a bigger file is not one of ours.
constexpr std::size_t list_read_limit = 16u << 20;
constexpr std::size_t stats_read_limit = 64u << 20;

std::optional<std::string> read_text(const fs::path& path, std::size_t limit) {
  auto bytes = files::read_file(path, limit);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

bool starts_with_header(std::string_view text) { return text.starts_with(steam_list_marker); }

// The files of one folder, looked at relative to it: no walk of the whole path
// per file. A folder that is not there holds none of them, with no look at each.
class FolderFiles {
 public:
  explicit FolderFiles(const fs::path& folder) : folder_(folder) {}

  std::optional<files::FileStamp> stamp(const std::string& name) {
    if (!opened_) {
      opened_ = true;
      auto fd = files::open_folder(folder_, files::Links::follow);
      if (fd) fd_ = std::move(*fd);
      missing_ = !fd && fd.error().not_found();
    }
    if (missing_) return std::nullopt;
    return fd_ ? files::file_stamp_at(fd_.get(), name.c_str()) : files::file_stamp(folder_ / name);
  }

 private:
  const fs::path& folder_;
  UniqueFd fd_;
  bool opened_ = false;
  bool missing_ = false;
};

// A file's turn in the sweeps: the same for the same name, spread over the names.
std::uint32_t turn_of(std::string_view name) { return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name)); }

}  // namespace

AchievementsWatcher::AchievementsWatcher(AppHandle& app, fs::path data_folder, NoticeSink sink)
    : app_(app),
      data_folder_(std::move(data_folder)),
      folder_(achievements_folder(data_folder_)),
      sink_(std::move(sink)) {
  if (!sink_) sink_ = [this](notices::Notice notice) { notices::queue_notice(app_, std::move(notice)); };
}

void AchievementsWatcher::pass() {
  const std::uint32_t pass = state_.pass_count++;
  const bool rebuilding = pass % 5 == 0;
  bool changed = rebuilding && rebuild_library();
  // Each hint is taken before the files are looked at, so that a change made
  // meanwhile shows in the next pass.
  changed = look_at_kept(sweep_of(kept_watch_, pass)) || changed;
  if (changed) update_watched();
  if (rebuilding) update_account();
  const bool remade = !paths_current_;
  if (remade) make_paths();
  if (rebuilding || remade) watch_folders();

  std::vector<std::string> first_seen;
  Sweep stats = sweep_of(stats_watch_, pass);
  stats.all = stats.all || convert_again_;
  if (state_.steam_user) convert_again_ = convert(stats, first_seen);
  baselines(first_seen);
  scan(sweep_of(lists_watch_, pass));
  state_.first_pass = false;
}

AchievementsWatcher::Sweep AchievementsWatcher::sweep_of(platform::FolderWatch& watch, std::uint32_t pass) {
  constexpr std::uint32_t passes_a_minute = 60;
  constexpr std::uint32_t passes_unheard = 5;
  Sweep sweep;
  sweep.all = watch.take_changes();
  sweep.pass = pass;
  sweep.turns = watch.reports_all_changes() ? passes_a_minute : passes_unheard;
  return sweep;
}

bool AchievementsWatcher::rebuild_library() {
  // The library is parsed again only when its file changed; every save replaces
  // the file, so a change shows in its stamp.
  if (kept_folder_.empty()) kept_folder_ = data_folder_ / "zelk-library" / "achievements";
  kept_watch_.watch(kept_folder_);
  std::optional<files::FileStamp> library_stamp = files::file_stamp(library::library_path(data_folder_));
  if (library_read_ && library_stamp && library_stamp == library_stamp_) return false;
  library_stamp_ = library_stamp;
  library_read_ = true;

  // Games still in the library keep what was known of their stored lists.
  std::map<std::string, KeptSeen, std::less<>> known;
  for (LibraryGame& game : library_) known.emplace(std::move(game.id), game.seen);
  library_.clear();
  for (library::Game& game : library::load_library(data_folder_)) {
    LibraryGame entry;
    if (auto path = achievement_list_path(data_folder_, game.id)) entry.kept_name = path->filename().string();
    entry.turn = turn_of(entry.kept_name);
    if (auto it = known.find(game.id); it != known.end()) entry.seen = it->second;
    entry.id = std::move(game.id);
    library_.push_back(std::move(entry));
  }
  return true;
}

bool AchievementsWatcher::look_at_kept(const Sweep& sweep) {
  bool changed = false;
  FolderFiles kept(kept_folder_);
  for (LibraryGame& game : library_) {
    if (game.kept_name.empty()) continue;
    KeptSeen& seen = game.seen;
    if (seen.looked && !sweep.takes(game.turn)) continue;
    std::optional<files::FileStamp> stamp = kept.stamp(game.kept_name);
    if (seen.looked && seen.stamp == stamp && (seen.read || !stamp)) continue;
    KeptSeen now;
    now.looked = true;
    now.stamp = stamp;
    if (stamp) {
      if (auto kept = load_achievement_list(data_folder_, game.id)) {
        now.read = true;
        now.app = kept->steam;
        now.watched = !kept->items.empty();
      }
    }
    if (now.watched != seen.watched || (now.watched && now.app != seen.app)) changed = true;
    seen = now;
  }
  return changed;
}

void AchievementsWatcher::update_watched() {
  std::vector<SteamWatch>& watched = next_watched_;
  watched.clear();
  for (const LibraryGame& game : library_)
    if (!game.kept_name.empty() && game.seen.watched) watched.push_back({game.id, game.seen.app});
  if (watched == state_.watched) return;
  // Only a game watched before and after with the same app keeps its recorded time.
  std::map<std::string_view, std::uint32_t> before, after;
  for (const SteamWatch& w : state_.watched) before.emplace(w.id, w.app);
  for (const SteamWatch& w : watched) after.emplace(w.id, w.app);
  for (auto it = state_.stats_seen.begin(); it != state_.stats_seen.end();) {
    auto b = before.find(it->first);
    auto a = after.find(it->first);
    bool same = b != before.end() && a != after.end() && b->second == a->second;
    it = same ? std::next(it) : state_.stats_seen.erase(it);
  }
  std::swap(state_.watched, watched);
  paths_current_ = false;
}

void AchievementsWatcher::update_account() {
  std::optional<SteamUser> user = steam_user();
  if (user == state_.steam_user) return;
  state_.steam_user = std::move(user);
  state_.stats_seen.clear();
  paths_current_ = false;
}

void AchievementsWatcher::make_paths() {
  paths_.clear();
  stats_folder_.clear();
  convertible_ = 0;
  for (const SteamWatch& game : state_.watched) {
    WatchedPaths paths;
    if (state_.steam_user) {
      paths.stats = user_stats_path(state_.steam_user->folder, state_.steam_user->account, game.app);
      paths.stats_name = paths.stats.filename().string();
      paths.stats_turn = turn_of(paths.stats_name);
      stats_folder_ = paths.stats.parent_path();
    }
    if (auto list = unlocked_list_path(data_folder_, game.id)) {
      paths.list = *list;
      ++convertible_;
    }
    paths_.push_back(std::move(paths));
  }
  paths_current_ = true;
}

void AchievementsWatcher::watch_folders() {
  // Watching the same path again also finds a link in it pointed elsewhere.
  stats_watch_.watch(stats_folder_);
  lists_watch_.watch(folder_);
}

bool AchievementsWatcher::convert(const Sweep& sweep, std::vector<std::string>& first_seen) {
  bool again = false;
  // Every game converted once: a game out of its turn needs no lookup.
  const bool all_seen = state_.stats_seen.size() >= convertible_;
  FolderFiles stats_files(stats_folder_);
  for (std::size_t i = 0; i < state_.watched.size(); ++i) {
    const SteamWatch& game = state_.watched[i];
    const WatchedPaths& paths = paths_[i];
    if (paths.list.empty()) continue;
    if (all_seen && !sweep.takes(paths.stats_turn)) continue;
    auto seen = state_.stats_seen.find(game.id);
    if (seen != state_.stats_seen.end() && !sweep.takes(paths.stats_turn)) continue;
    std::optional<files::FileStamp> stamp =
        stats_folder_.empty() ? files::file_stamp(paths.stats) : stats_files.stamp(paths.stats_name);
    if (seen != state_.stats_seen.end() && seen->second == stamp) continue;
    bool first_time = seen == state_.stats_seen.end();

    std::string new_text;
    if (!stamp) {
      new_text = std::string(steam_list_marker);
      // Only a list that follows Steam is cut back; another writer's list stays.
      auto existing = read_text(paths.list, list_read_limit);
      if (!existing || !starts_with_header(*existing)) {
        state_.stats_seen[game.id] = std::nullopt;
        continue;
      }
    } else {
      auto bytes = read_text(paths.stats, stats_read_limit);
      auto top = bytes ? read_kv_file(*bytes) : std::nullopt;
      if (!top) {
        again = true;
        continue;
      }
      new_text = steam_unlocked_text(stats_file_unlocks(*top));
    }

    auto existing = read_text(paths.list, list_read_limit);
    if (existing && *existing == new_text) {
      state_.stats_seen[game.id] = stamp;
      continue;
    }
    // The time is recorded only once the list holds what it says, so that a failed
    // write is tried again in the next pass instead of waiting for Steam.
    if (!write_unlocked_list(data_folder_, game.id, new_text)) {
      again = true;
      continue;
    }
    state_.stats_seen[game.id] = stamp;
    if (first_time) first_seen.push_back(game.id);
  }
  return again;
}

std::vector<std::uint32_t> AchievementsWatcher::unlocked_ids(const std::string& name) const {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, record] : read_unlocked_list(data_folder_, name))
    if (record.unlocked_at != 0) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

void AchievementsWatcher::baselines(const std::vector<std::string>& first_seen) {
  for (const std::string& id : first_seen) {
    ListSnapshot snapshot;
    snapshot.time = files::file_stamp(folder_ / (id + ".txt"));
    snapshot.unlocked = unlocked_ids(id);
    state_.lists_seen[id] = std::move(snapshot);
    if (!state_.first_pass) emit_changed();
  }
}

void AchievementsWatcher::scan(const Sweep& sweep) {
  using Seen = std::map<std::string, ListSnapshot, std::less<>>::iterator;
  auto look = [&](const std::string& name, Seen seen, std::optional<files::FileStamp> stamp) {
    if (seen != state_.lists_seen.end() && seen->second.time == stamp) return;
    if (!stamp && seen != state_.lists_seen.end()) {
      list_gone(name, seen->second);
      return;
    }
    std::vector<std::uint32_t> ids = unlocked_ids(name);
    if (!state_.first_pass && !ids.empty()) {
      std::vector<std::uint32_t> new_ids;
      if (seen == state_.lists_seen.end()) {
        new_ids = ids;
      } else {
        const auto& before = seen->second.unlocked;
        std::set_difference(ids.begin(), ids.end(), before.begin(), before.end(), std::back_inserter(new_ids));
      }
      if (!new_ids.empty()) {
        announce(name, new_ids);
        emit_changed();
      }
    }
    state_.lists_seen[name] = ListSnapshot{stamp, std::move(ids)};
  };
  std::string file_name;
  auto txt = [&](const std::string& name) -> const std::string& { return file_name.assign(name).append(".txt"); };

  if (!sweep.lists()) {
    // Between listings, the known lists in their turn.
    FolderFiles files(folder_);
    for (auto it = state_.lists_seen.begin(); it != state_.lists_seen.end(); ++it)
      if (it->second.time && sweep.takes(turn_of(it->first))) look(it->first, it, files.stamp(txt(it->first)));
    return;
  }

  // The names as next_txt_stem gives them (valid UTF-8, ending exactly in ".txt"),
  // read straight from the listing: no path made and split for each entry.
  DIR* listing = ::opendir(folder_.c_str());
  if (!listing) return;
  std::vector<std::string> names;
  names.reserve(state_.lists_seen.size() + 8);
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name(entry->d_name);
    if (!name.ends_with(".txt") || !text::is_valid_utf8(name)) continue;
    names.emplace_back(name.substr(0, name.size() - 4));
  }
  std::sort(names.begin(), names.end());
  const int folder_fd = ::dirfd(listing);
  auto stamp_of_list = [&](const std::string& name) {
    return folder_fd >= 0 ? files::file_stamp_at(folder_fd, txt(name).c_str()) : files::file_stamp(folder_ / txt(name));
  };
  // Walked beside the known lists, in the same order: a known list the listing
  // no longer holds is gone.
  Seen seen = state_.lists_seen.begin();
  for (const std::string& name : names) {
    for (; seen != state_.lists_seen.end() && seen->first < name; ++seen)
      if (seen->second.time) list_gone(seen->first, seen->second);
    if (seen == state_.lists_seen.end() || seen->first != name) {
      look(name, state_.lists_seen.end(), stamp_of_list(name));  // a new list: `seen` stays on the next one
      continue;
    }
    if (!seen->second.time || sweep.takes(turn_of(name))) look(name, seen, stamp_of_list(name));
    ++seen;
  }
  for (; seen != state_.lists_seen.end(); ++seen)
    if (seen->second.time) list_gone(seen->first, seen->second);
  ::closedir(listing);
}

void AchievementsWatcher::list_gone(const std::string& name, ListSnapshot& seen) {
  // What it held stays known, so that a list written again announces only what
  // it adds.
  seen.time = std::nullopt;
  // The list of a watched game converted from a statistics file is written back
  // by the next pass rather than when Steam next rewrites its file (a choice of
  // the same app, a game removed and added again delete it).
  if (auto converted = state_.stats_seen.find(name); converted != state_.stats_seen.end() && converted->second)
    state_.stats_seen.erase(converted);
}

void AchievementsWatcher::announce(const std::string& name, const std::vector<std::uint32_t>& new_ids) {
  std::vector<LocalDef> items = localised_catalogue(data_folder_, name);

  std::string heading;
  auto catalogue = read_catalogue(data_folder_, name);
  if (catalogue && catalogue->unlocked) {
    heading = resolve_text(*catalogue->unlocked, platform::preferred_languages());
  } else {
    heading = notices::notice_title();
  }

  std::string game_name = name;
  for (const library::Game& game : library::load_library(data_folder_)) {
    if (game.id == name) {
      game_name = game.name;
      break;
    }
  }

  for (std::uint32_t id : new_ids) {
    notices::Notice notice;
    notice.heading = heading;
    notice.game = game_name;
    auto item = std::find_if(items.begin(), items.end(), [&](const LocalDef& i) { return i.id == id; });
    if (item != items.end()) {
      notice.name = item->name;
      notice.score = item->score;
    } else {
      notice.name = "Succès n° " + std::to_string(id);
    }
    notice.icon_url = achievement_icon_url(data_folder_, name, id);
    sink_(std::move(notice));
  }
}

void AchievementsWatcher::emit_changed() { (void)app_.emit("zelk-achievements", "main", Json(nullptr)); }

bool AchievementsWatcher::step(Clock& clock, Sleeper& sleeper, const HintWait& wait, const PassPace& pace) {
  pass();
  const auto ended = clock.monotonic();
  // Taken after the pass: a rebuild may have moved a watch to another folder.
  hint_descriptors_.clear();
  for (const platform::FolderWatch* watch : {&kept_watch_, &stats_watch_, &lists_watch_})
    if (const int fd = watch->descriptor(); fd >= 0) hint_descriptors_.push_back(fd);
  const bool woken = wait(hint_descriptors_, pace.period);
  if (woken) {
    auto resume = clock.monotonic() + pace.settle;
    if (woken_) resume = std::max(resume, ended + pace.woken_gap);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(resume - clock.monotonic());
    if (left.count() > 0) sleeper.sleep_for(left);
  }
  woken_ = woken;
  return woken;
}

void watch_achievements(AppHandle& app, const fs::path& data_folder, Clock& clock, Sleeper& sleeper,
                        const HintWait& wait) {
  AchievementsWatcher watcher(app, data_folder);
  for (;;) watcher.step(clock, sleeper, wait);
}

void achievements_thread(AppHandle& app, fs::path data_folder) {
  watch_achievements(app, data_folder, system_clock(), real_sleeper(), platform::wait_for_changes);
}

}  // namespace zelk::steam
