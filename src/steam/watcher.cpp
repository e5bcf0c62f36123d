#include "steam/watcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

FileStamp stamp_of(const struct stat& st) {
  return FileStamp{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec),
                   static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::uint64_t>(st.st_dev)};
}

std::optional<FileStamp> file_stamp_at(int folder_fd, const char* name) {
  struct stat st {};
  if (::fstatat(folder_fd, name, &st, 0) != 0) return std::nullopt;
  return stamp_of(st);
}

}  // namespace

std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stamp_of(st);
}

AchievementsWatcher::AchievementsWatcher(AppHandle& app, fs::path data_folder, NoticeSink sink)
    : app_(app), data_folder_(std::move(data_folder)), folder_(achievements_folder(data_folder_)), sink_(std::move(sink)) {
  if (!sink_) sink_ = [this](notices::Notice notice) { notices::queue_notice(app_, std::move(notice)); };
}

void AchievementsWatcher::pass() {
  const bool full = state_.pass_count % 5 == 0;
  if (full) rebuild();
  ++state_.pass_count;
  std::vector<std::string> first_seen;
  // The hints are taken before the files are looked at, so that a change made
  // meanwhile shows in the next pass.
  const bool stats_changed = stats_watch_.take_changes();
  if (state_.steam_user && (full || stats_changed || convert_again_)) convert_again_ = convert(first_seen);
  baselines(first_seen);
  const bool lists_changed = lists_watch_.take_changes();
  if (full || lists_changed) scan();
  state_.first_pass = false;
}

void AchievementsWatcher::reload_library() {
  // Games still in the library keep what was known of their stored lists.
  std::map<std::string, KeptSeen, std::less<>> known;
  for (LibraryGame& game : library_) known.emplace(std::move(game.id), game.seen);
  library_.clear();
  for (library::Game& game : library::load_library(data_folder_)) {
    LibraryGame entry;
    if (auto path = achievement_list_path(data_folder_, game.id)) entry.kept_name = path->filename().string();
    if (auto it = known.find(game.id); it != known.end()) entry.seen = it->second;
    entry.id = std::move(game.id);
    library_.push_back(std::move(entry));
  }
}

void AchievementsWatcher::rebuild() {
  // The library and the stored lists are parsed again only when their files
  // changed; every save replaces the file, so a change shows in its stamp.
  std::optional<FileStamp> library_stamp = file_stamp(library::library_path(data_folder_));
  if (!library_read_ || !library_stamp || library_stamp != library_stamp_) {
    reload_library();
    library_stamp_ = library_stamp;
    library_read_ = true;
  }

  if (kept_folder_.empty()) kept_folder_ = data_folder_ / "zelk-library" / "achievements";
  std::vector<SteamWatch>& watched = next_watched_;
  watched.clear();
  const int kept_fd = ::open(kept_folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (LibraryGame& game : library_) {
    if (game.kept_name.empty()) continue;
    KeptSeen& seen = game.seen;
    std::optional<FileStamp> stamp =
        kept_fd >= 0 ? file_stamp_at(kept_fd, game.kept_name.c_str()) : file_stamp(kept_folder_ / game.kept_name);
    if (!stamp || !seen.read || seen.stamp != stamp) {
      seen = KeptSeen{};
      seen.stamp = stamp;
      if (stamp) {
        if (auto kept = load_achievement_list(data_folder_, game.id)) {
          seen.read = true;
          seen.app = kept->steam;
          seen.watched = !kept->items.empty();
        }
      }
    }
    if (seen.watched) watched.push_back({game.id, seen.app});
  }
  if (kept_fd >= 0) ::close(kept_fd);

  // Only a game watched before and after with the same app keeps its recorded time.
  // The times are only ever recorded for watched games, so an unchanged list keeps
  // them all.
  if (watched != state_.watched) {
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

  std::optional<SteamUser> user = steam_user();
  if (user != state_.steam_user) {
    state_.steam_user = std::move(user);
    state_.stats_seen.clear();
    paths_current_ = false;
  }

  if (!paths_current_) make_paths();
  // A list converted from a statistics file that is gone now was deleted with the
  // game's stored list (a choice of the same app, a game removed and added again)
  // while the game stayed watched: seen afresh, it is written back at once rather
  // than when Steam next rewrites its file.
  const int lists_fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; i < state_.watched.size(); ++i) {
    if (paths_[i].list.empty()) continue;
    auto seen = state_.stats_seen.find(state_.watched[i].id);
    if (seen == state_.stats_seen.end() || !seen->second) continue;
    bool present = lists_fd >= 0 ? file_stamp_at(lists_fd, paths_[i].list_name.c_str()).has_value()
                                 : file_stamp(paths_[i].list).has_value();
    if (!present) state_.stats_seen.erase(seen);
  }
  if (lists_fd >= 0) ::close(lists_fd);
  stats_watch_.watch(stats_folder_);
  lists_watch_.watch(folder_);
}

void AchievementsWatcher::make_paths() {
  paths_.clear();
  stats_folder_.clear();
  for (const SteamWatch& game : state_.watched) {
    WatchedPaths paths;
    if (state_.steam_user) {
      paths.stats = user_stats_path(state_.steam_user->folder, state_.steam_user->account, game.app);
      paths.stats_name = paths.stats.filename().string();
      stats_folder_ = paths.stats.parent_path();
    }
    if (auto list = unlocked_list_path(data_folder_, game.id)) {
      paths.list = *list;
      paths.list_name = list->filename().string();
    }
    paths_.push_back(std::move(paths));
  }
  paths_current_ = true;
}

bool AchievementsWatcher::convert(std::vector<std::string>& first_seen) {
  bool again = false;
  const int stats_fd = stats_folder_.empty() ? -1 : ::open(stats_folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; i < state_.watched.size(); ++i) {
    const SteamWatch& game = state_.watched[i];
    const fs::path& stats_path = paths_[i].stats;
    const fs::path* list_path = &paths_[i].list;
    if (list_path->empty()) continue;
    std::optional<FileStamp> stamp =
        stats_fd >= 0 ? file_stamp_at(stats_fd, paths_[i].stats_name.c_str()) : file_stamp(stats_path);
    auto seen = state_.stats_seen.find(game.id);
    if (seen != state_.stats_seen.end() && seen->second == stamp) continue;
    bool first_time = seen == state_.stats_seen.end();

    std::string new_text;
    if (!stamp) {
      new_text = std::string(steam_list_marker);
      // Only a list that follows Steam is cut back; another writer's list stays.
      auto existing = read_text(*list_path, list_read_limit);
      if (!existing || !starts_with_header(*existing)) {
        state_.stats_seen[game.id] = std::nullopt;
        continue;
      }
    } else {
      auto bytes = read_text(stats_path, stats_read_limit);
      auto top = bytes ? read_kv_file(*bytes) : std::nullopt;
      if (!top) {
        again = true;
        continue;
      }
      new_text = steam_unlocked_text(stats_file_unlocks(*top));
    }

    auto existing = read_text(*list_path, list_read_limit);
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
  if (stats_fd >= 0) ::close(stats_fd);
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
    snapshot.time = file_stamp(folder_ / (id + ".txt"));
    snapshot.unlocked = unlocked_ids(id);
    state_.lists_seen[id] = std::move(snapshot);
    if (!state_.first_pass) emit_changed();
  }
}

void AchievementsWatcher::scan() {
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
  // Metadata relative to the open folder: no walk of the whole path per list.
  const int folder_fd = ::dirfd(listing);
  std::string file_name;
  for (const std::string& name : names) {
    file_name.assign(name).append(".txt");
    std::optional<FileStamp> stamp =
        folder_fd >= 0 ? file_stamp_at(folder_fd, file_name.c_str()) : file_stamp(folder_ / file_name);
    auto seen = state_.lists_seen.find(name);
    if (seen != state_.lists_seen.end() && seen->second.time == stamp) continue;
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
  }
  ::closedir(listing);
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

void watch_achievements(AppHandle& app, const fs::path& data_folder, Sleeper& sleeper) {
  AchievementsWatcher watcher(app, data_folder);
  for (;;) {
    watcher.pass();
    sleeper.sleep_for(std::chrono::seconds(1));
  }
}

void achievements_thread(AppHandle& app, fs::path data_folder) { watch_achievements(app, data_folder, real_sleeper()); }

}  // namespace zelk::steam
