#include "playtime/detection.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>

#include "base/text.hpp"
#include "base/title_key.hpp"
#include "platform/mount_changes.hpp"
#include "platform/spawn.hpp"
#include "playtime/store.hpp"

namespace zelk::playtime {
namespace {

namespace fs = std::filesystem;

// Programs that ship beside a game without being it.
constexpr std::array<std::string_view, 12> excluded_exe_words = {"crash",  "unins",   "setup",     "install",
                                                                 "redist", "service", "anticheat", "battleye",
                                                                 "helper", "overlay", "update",    "report"};

// Folders that are never a game's own.
constexpr std::array<std::string_view, 14> stop_folder_words = {
    "jeux",      "games",     "users",     "common",    "desktop",   "programs",     "goggames",
    "downloads", "documents", "steamapps", "epicgames", "xboxgames", "programfiles", "programfilesx86"};

// A folder name reduced as game titles are for matching.
std::string folder_key(std::string_view name) { return text::title_key(name); }

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& words, std::string_view s) {
  return std::find(words.begin(), words.end(), s) != words.end();
}

// A path split into its root and names; both separators are taken, so the
// rules read Windows paths and Linux ones alike.
struct SplitPath {
  std::string root;  // "C:\", "/" or empty
  bool posix_root = false;
  std::vector<std::string_view> names;
};

SplitPath split_path(std::string_view path) {
  SplitPath out;
  std::size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    out.root = std::string(path.substr(0, 2)) + "\\";
    pos = 2;
  } else if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
    out.root = "/";
    out.posix_root = true;
  }
  while (pos < path.size()) {
    std::size_t end = path.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) out.names.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

std::string folder_text(const SplitPath& p, std::size_t count) {
  std::string s = p.root;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) s += '\\';
    s.append(p.names[i]);
  }
  return normalise_path(s) + (count > 0 ? "\\" : "");
}

// A Linux path's first `count` folders, as the system names them.
std::string posix_folder(const SplitPath& p, std::size_t count) {
  std::string s = "/";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) s += '/';
    s.append(p.names[i]);
  }
  return s;
}

bool contains_excluded_word(std::string_view exe_name) {
  return std::any_of(excluded_exe_words.begin(), excluded_exe_words.end(),
                     [&](std::string_view w) { return exe_name.find(w) != std::string_view::npos; });
}

std::string_view file_part(std::string_view key) {
  auto cut = key.rfind('\\');
  return cut == std::string_view::npos ? key : key.substr(cut + 1);
}

// As text::to_lower_full and normalise_path give them; most names are ASCII, which
// needs no Unicode library (whose lower case of ASCII is ASCII's own).
bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lower_name(std::string_view name) {
  if (!is_ascii(name)) return text::to_lower_full(name);
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string normalised_process_path(std::string_view path) {
  if (!is_ascii(path)) return normalise_path(path);
  std::string out = lower_name(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

}  // namespace

std::optional<std::string> guess_game_folder(std::string_view exe, const platform::FolderStops& stops) {
  const SplitPath p = split_path(exe);
  // Inside a Steam library, the game's folder is the one under steamapps\common.
  for (std::size_t i = p.names.size(); i-- > 2;) {
    if (text::ascii_iequals(p.names[i - 1], "common") && text::ascii_iequals(p.names[i - 2], "steamapps"))
      return folder_text(p, i + 1);
  }
  if (p.names.empty()) return std::nullopt;
  // A Linux folder that stands where a drive root would (a mount point, home,
  // drive_c…) has, for this rule, no name of its own.
  auto is_root = [&](std::size_t count) { return p.posix_root && stops.is_stop(posix_folder(p, count)); };
  // F is root + names[0..k): the folder holding the executable first.
  std::size_t k = p.names.size() - 1;
  for (;;) {
    if (k == 0 && p.root.empty()) return std::nullopt;  // no F
    if (is_root(k)) return std::nullopt;
    const std::string n = k == 0 ? std::string() : folder_key(p.names[k - 1]);
    if (is_one_of(text::generic_name_words, n) && !is_one_of(stop_folder_words, n)) {
      --k;
      continue;
    }
    if (is_one_of(stop_folder_words, n)) return std::nullopt;
    if (k == 0 || n.empty()) return std::nullopt;
    // Right under a drive root, or under a Linux folder that stands for one.
    if (k == 1 || is_root(k - 1)) return folder_text(p, k);
    // F is a user's own folder: C:\Users\NAME.
    if (folder_key(p.names[k - 2]) == "users") return std::nullopt;
    return folder_text(p, k);
  }
}

std::optional<WatchedGame> next_watched_game(const std::vector<library::Game>& games, std::size_t& cursor,
                                             const platform::FolderStops& stops) {
  while (cursor < games.size()) {
    const library::Game& g = games[cursor++];
    if (g.exe.empty()) continue;
    return WatchedGame{normalise_path(g.exe), guess_game_folder(g.exe, stops), std::nullopt, std::nullopt};
  }
  return std::nullopt;
}

std::vector<WatchedGame> watched_games(const std::vector<library::Game>& games, const platform::FolderStops& stops) {
  std::vector<WatchedGame> out;
  std::size_t cursor = 0;
  while (auto w = next_watched_game(games, cursor, stops)) out.push_back(std::move(*w));
  return out;
}

WatchIndex::WatchIndex(const std::vector<WatchedGame>& watched) {
  for (std::size_t i = 0; i < watched.size(); ++i) {
    const WatchedGame& w = watched[i];
    by_key.try_emplace(w.key, i);
    by_file.try_emplace(file_part(w.key), i);
    // Between equal folders the later game wins.
    if (w.folder) by_folder.insert_or_assign(*w.folder, i);
    if (w.real_key) {
      by_key.try_emplace(*w.real_key, i);
      by_file.try_emplace(file_part(*w.real_key), i);
    }
    if (w.real_folder) by_folder.insert_or_assign(*w.real_folder, i);
  }
}

std::optional<std::size_t> match_process(const SeenProcess& process, const WatchIndex& index) {
  if (process.image_path)
    if (auto it = index.by_key.find(*process.image_path); it != index.by_key.end()) return it->second;
  // A script, an AppImage, a game that replaced its program: the game it stands for.
  for (const std::string& program : process.stands_for)
    if (auto it = index.by_key.find(program); it != index.by_key.end()) return it->second;
  if (!process.image_path) {
    auto it = index.by_file.find(process.exe_name);
    if (it == index.by_file.end()) return std::nullopt;
    return it->second;
  }
  const std::string_view path = *process.image_path;
  if (contains_excluded_word(process.exe_name)) return std::nullopt;
  if (index.by_folder.empty()) return std::nullopt;
  // Folders end with "\": try the path's own prefixes that do, longest first.
  for (std::size_t cut = path.rfind('\\'); cut != std::string_view::npos;
       cut = cut == 0 ? std::string_view::npos : path.rfind('\\', cut - 1)) {
    if (auto it = index.by_folder.find(path.substr(0, cut + 1)); it != index.by_folder.end()) return it->second;
  }
  return std::nullopt;
}

// What the watched list of a tick is made of, kept from tick to tick.
struct ProcessCache::Watch {
  platform::MountChanges mounts;
  std::uint64_t mounts_seen = 0;
  std::filesystem::path home;
  // Each executable's watch, once made; `resolved` once its real path is known.
  struct Entry {
    WatchedGame game;
    bool resolved = false;
    bool script = false;  // its program may run in an interpreter
  };
  std::unordered_map<std::string, Entry> by_exe;
  // The library's executables the list below was made from, in library order.
  std::vector<std::string> exes;
  std::vector<WatchedGame> watched;     // parallel to `exes`
  std::vector<std::size_t> unresolved;  // indexes into `watched`
  std::unique_ptr<WatchIndex> index;    // views into `watched`; none when to be made
  std::uint64_t generation = 0;
  // What new processes are asked beyond their program: their script while a
  // watched game may be one, their AppImage while a watched game is one.
  platform::DescribeAsks asks;
  std::uint64_t ticks = 0;
  std::uint64_t resolve_again_at = 0;  // the tick from which unresolved paths are asked again
  // The last snapshot, and the processes of it that match a game.
  std::vector<platform::ProcessId> last;
  bool last_ascending = false;
  std::vector<std::pair<platform::ProcessId, std::size_t>> matched;
  std::uint64_t matched_in = 0;  // the watched list `matched` was made for
};

namespace {

// Ticks are 5 seconds apart.
constexpr std::uint64_t resolve_again_ticks = 12;

std::uint64_t next_generation() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

bool same_executables(const std::vector<std::string>& exes, const std::vector<library::Game>& games) {
  std::size_t i = 0;
  for (const auto& game : games) {
    if (game.exe.empty()) continue;
    if (i >= exes.size() || exes[i] != game.exe) return false;
    ++i;
  }
  return i == exes.size();
}

// The real path of a library executable: the one already known, else asked of
// the file system; none when it cannot be resolved now (a drive not mounted).
std::optional<std::string> real_path(const std::string& exe, const ProcessCache& cache) {
  if (auto known = cache.real_paths.find(exe); known != cache.real_paths.end()) return known->second;
  std::error_code ec;
  fs::path resolved = fs::canonical(fs::path(exe), ec);
  if (ec) return std::nullopt;
  return resolved.string();
}

// Brings the watched list up to date with the library; true when it changed.
bool update_watch(ProcessCache::Watch& watch, const std::vector<library::Game>& games, ProcessCache& cache,
                  const platform::FolderStops& stops) {
  bool changed = false;
  // A mount or another home can move where a climb ends: every watch is made again.
  const std::uint64_t mounts = watch.mounts.generation();
  if (mounts != watch.mounts_seen || stops.home() != watch.home) {
    watch.mounts_seen = mounts;
    watch.home = stops.home();
    watch.by_exe.clear();
    watch.exes.clear();
    watch.watched.clear();
    changed = true;
  }
  if (changed || !same_executables(watch.exes, games)) {
    watch.exes.clear();
    watch.watched.clear();
    watch.unresolved.clear();
    std::unordered_map<std::string, std::string> real_paths;
    std::unordered_map<std::string, ProcessCache::Watch::Entry> by_exe;
    for (const auto& game : games) {
      if (game.exe.empty()) continue;
      auto it = by_exe.find(game.exe);  // the same executable twice: one entry serves both
      if (it == by_exe.end()) {
        auto node = watch.by_exe.extract(game.exe);
        if (!node.empty()) {
          it = by_exe.insert(std::move(node)).position;
        } else {
          WatchedGame made{normalise_path(game.exe), guess_game_folder(game.exe, stops), std::nullopt, std::nullopt};
          // Read once per executable: most are programs, and then no interpreter's
          // command line needs reading.
          const bool script = platform::may_be_script(game.exe);
          it = by_exe.emplace(game.exe, ProcessCache::Watch::Entry{std::move(made), false, script}).first;
        }
      }
      watch.exes.push_back(game.exe);
      watch.watched.push_back(it->second.game);
      if (!it->second.resolved) watch.unresolved.push_back(watch.watched.size() - 1);
      // Only the library's own executables keep a known real path.
      if (auto known = cache.real_paths.find(game.exe); known != cache.real_paths.end()) real_paths.insert(*known);
    }
    watch.by_exe = std::move(by_exe);
    cache.real_paths = std::move(real_paths);
    changed = true;
  }
  // Real paths are asked of the file system once per executable. One that cannot
  // be resolved now (a drive not mounted, a game not installed yet) is asked again
  // about once a minute, and at once whenever the list is made again.
  if (watch.unresolved.empty() || (!changed && watch.ticks < watch.resolve_again_at)) return changed;
  watch.resolve_again_at = watch.ticks + resolve_again_ticks;
  std::vector<std::size_t> still;
  for (std::size_t i : watch.unresolved) {
    const std::string& exe = watch.exes[i];
    auto real = real_path(exe, cache);
    if (!real) {
      still.push_back(i);
      continue;
    }
    cache.real_paths.emplace(exe, *real);
    ProcessCache::Watch::Entry& entry = watch.by_exe.at(exe);
    if (!entry.resolved && *real != exe) {
      std::string real_key = normalise_path(*real);
      if (real_key != entry.game.key) {
        entry.game.real_key = std::move(real_key);
        entry.game.real_folder = guess_game_folder(*real, stops);
      }
    }
    entry.resolved = true;
    watch.watched[i] = entry.game;
    changed = true;
  }
  watch.unresolved = std::move(still);
  return changed;
}

bool is_appimage(std::string_view key) {
  constexpr std::string_view suffix = ".appimage";
  return key.size() > suffix.size() && key.ends_with(suffix);
}

// Started groups empty this many ticks in a row are over: one tick is allowed
// for a start recorded just after the snapshot was taken.
constexpr int group_absent_ticks = 2;

// What runs in a game's group and yet does not make it run: what it left behind
// once it ended (a crash reporter, an updater, Wine's server for a few seconds).
bool counts_in_group(std::string_view exe_name) {
  return !contains_excluded_word(exe_name) && exe_name != "wineserver";
}

// Adds the games whose started group holds a running process, and notes the
// groups that have emptied.
void count_started_groups(const std::vector<library::StartedGroup>& started, ProcessCache& cache,
                          platform::ProcessList& processes, std::vector<std::string>& running) {
  cache.ended_groups.clear();
  std::erase_if(cache.groups_absent, [&](const auto& entry) {
    return std::none_of(started.begin(), started.end(), [&](const auto& g) { return g.serial == entry.first; });
  });
  if (started.empty()) return;
  const ProcessCache::Watch& watch = *cache.watch;
  for (const library::StartedGroup& group : started) {
    const std::string key = normalise_path(group.exe);
    auto game = watch.index->by_key.find(key);
    bool held = false, counted = game == watch.index->by_key.end();
    if (!counted) {
      const std::string& game_key = watch.watched[game->second].key;
      counted = std::find(running.begin(), running.end(), game_key) != running.end();
    }
    for (const platform::ProcessId& id : watch.last) {
      if (id.group != group.group) continue;
      held = true;
      if (counted) break;
      auto seen = cache.processes.find(id);
      if (seen != cache.processes.end() && !counts_in_group(seen->second.exe_name)) continue;
      // The snapshot's group is the one read at first sight: asked again here.
      if (processes.group_now(id) != std::optional<std::uint32_t>(group.group)) continue;
      running.push_back(watch.watched[game->second].key);
      counted = true;
    }
    if (held) {
      cache.groups_absent.erase(group.serial);
    } else if (++cache.groups_absent[group.serial] >= group_absent_ticks) {
      cache.ended_groups.push_back(group.serial);
    }
  }
}

}  // namespace

std::vector<std::string> detect_running_games(const std::vector<library::Game>& games, ProcessCache& cache,
                                              platform::ProcessList& processes,
                                              const std::vector<library::StartedGroup>& started) {
  // Nothing to look for: no need to walk the processes at all.
  if (std::none_of(games.begin(), games.end(), [](const library::Game& g) { return !g.exe.empty(); })) return {};
  auto snapshot = processes.snapshot();
  if (!snapshot) return {};

  if (!cache.watch) cache.watch = std::make_shared<ProcessCache::Watch>();
  ProcessCache::Watch& watch = *cache.watch;
  const platform::FolderStops stops = platform::FolderStops::for_this_user();
  if (update_watch(watch, games, cache, stops) || !watch.index) {
    watch.index = std::make_unique<WatchIndex>(watch.watched);
    watch.generation = next_generation();
    watch.asks.appimage = std::any_of(watch.watched.begin(), watch.watched.end(), [](const WatchedGame& w) {
      return is_appimage(w.key) || (w.real_key && is_appimage(*w.real_key));
    });
    watch.asks.scripts =
        std::any_of(watch.by_exe.begin(), watch.by_exe.end(), [](const auto& e) { return e.second.script; });
  }
  const std::vector<WatchedGame>& watched = watch.watched;

  // Only what changed since the last snapshot is looked at: new processes are
  // described and matched, gone ones forgotten. A list in ascending pids (the
  // kernel's order) is walked beside the last one, touching no unchanged process.
  const bool rematch = watch.matched_in != watch.generation;
  auto game_of = [&](const platform::ProcessId& id) -> const std::string* {
    auto it = cache.processes.find(id);
    if (it == cache.processes.end() || it->second.matched_in != watch.generation || !it->second.game) return nullptr;
    return &watched[*it->second.game].key;
  };
  auto learn = [&](const platform::ProcessId& id, const std::string* was_game) {
    auto it = cache.processes.find(id);
    if (it == cache.processes.end()) {
      platform::ProcessImage image = processes.describe(id, watch.asks);
      SeenProcess seen{lower_name(image.file_name),
                       image.path ? std::optional<std::string>(normalised_process_path(*image.path)) : std::nullopt,
                       {},
                       0,
                       std::nullopt,
                       0};
      for (const std::string& program : image.stands_for) seen.stands_for.push_back(normalised_process_path(program));
      if (was_game) seen.stands_for.push_back(*was_game);
      it = cache.processes.emplace(id, std::move(seen)).first;
    }
    it->second.seen_in = watch.ticks;
    if (it->second.matched_in != watch.generation) {
      it->second.game = match_process(it->second, *watch.index);
      it->second.matched_in = watch.generation;
      if (it->second.game && !rematch) watch.matched.push_back({id, *it->second.game});
    }
  };
  auto forget = [&](const platform::ProcessId& id) {
    cache.processes.erase(id);
    std::erase_if(watch.matched, [&](const auto& m) { return m.first == id; });
  };
  ++watch.ticks;
  const bool ascending = std::adjacent_find(snapshot->begin(), snapshot->end(), [](const auto& a, const auto& b) {
                           return a.pid >= b.pid;
                         }) == snapshot->end();
  if (ascending && watch.last_ascending) {
    const std::vector<platform::ProcessId>& last = watch.last;
    std::size_t j = 0;
    for (const auto& id : *snapshot) {
      while (j < last.size() && last[j].pid < id.pid) forget(last[j++]);
      const std::string* was_game = nullptr;
      if (j < last.size() && last[j].pid == id.pid) {
        if (last[j] == id) {
          ++j;
          continue;
        }
        // Its pid is another process's now, or it runs another program: a game
        // (a script) that replaced itself by a program is still that game.
        if (last[j].start == id.start) was_game = game_of(last[j]);
        forget(last[j++]);
      }
      learn(id, was_game);
    }
    while (j < last.size()) forget(last[j++]);
  } else {
    for (const auto& id : *snapshot) learn(id, nullptr);
    std::erase_if(cache.processes, [&](const auto& entry) { return entry.second.seen_in != watch.ticks; });
    std::erase_if(watch.matched, [&](const auto& m) { return !cache.processes.contains(m.first); });
  }
  watch.last = std::move(*snapshot);
  watch.last_ascending = ascending;
  if (rematch) {
    // Another watched list: every process is matched again.
    watch.matched.clear();
    for (auto& [id, seen] : cache.processes) {
      if (seen.matched_in != watch.generation) {
        seen.game = match_process(seen, *watch.index);
        seen.matched_in = watch.generation;
      }
      if (seen.game) watch.matched.push_back({id, *seen.game});
    }
    watch.matched_in = watch.generation;
  }

  std::vector<std::string> running;
  for (const auto& [id, game] : watch.matched) {
    const std::string& key = watched[game].key;
    if (std::find(running.begin(), running.end(), key) != running.end()) continue;
    // A game that ended unseen by its parent keeps its place in the list: only
    // the processes that make a game run are asked again, each tick.
    if (!processes.running(id)) continue;
    running.push_back(key);
  }
  count_started_groups(started, cache, processes, running);
  return running;
}

}  // namespace zelk::playtime
