#include "playtime/detection.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "base/text.hpp"
#include "base/title_key.hpp"
#include "playtime/store.hpp"

namespace zelk::playtime {
namespace {

namespace fs = std::filesystem;

// Programs that ship beside a game without being it.
constexpr std::array<std::string_view, 12> excluded_exe_words = {
    "crash", "unins", "setup", "install", "redist", "service", "anticheat", "battleye", "helper", "overlay", "update", "report"};

// Folders that are never a game's own.
constexpr std::array<std::string_view, 14> stop_folder_words = {
    "jeux",      "games",     "users",     "common",    "desktop",   "programs",     "goggames",
    "downloads", "documents", "steamapps", "epicgames", "xboxgames", "programfiles", "programfilesx86"};

// Names that never name a game (the same words as the name-candidate filter).
constexpr std::array<std::string_view, 44> generic_name_words = {
    "game",     "games",       "launcher",    "start",        "play",         "setup",      "bin",
    "binaries", "win32",       "win64",       "x64",          "x86",          "windows",    "windowsnoeditor",
    "release",  "retail",      "build",       "client",       "shipping",     "main",       "app",
    "application", "program",  "engine",      "data",         "system",       "unityplayer", "unity",
    "unrealengine", "unrealgame", "ue4game",  "bootstrappackagedgame", "electron", "javaw", "java",
    "nwjs",     "nw",          "python",      "dosbox",       "content",      "common",     "www",
    "dist",     "exe"};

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
  if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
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
    if (is_one_of(generic_name_words, n) && !is_one_of(stop_folder_words, n)) {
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
  if (!process.image_path) {
    auto it = index.by_file.find(process.exe_name);
    if (it == index.by_file.end()) return std::nullopt;
    return it->second;
  }
  const std::string_view path = *process.image_path;
  if (auto it = index.by_key.find(path); it != index.by_key.end()) return it->second;
  if (contains_excluded_word(process.exe_name)) return std::nullopt;
  if (index.by_folder.empty()) return std::nullopt;
  // Folders end with "\": try the path's own prefixes that do, longest first.
  for (std::size_t cut = path.rfind('\\'); cut != std::string_view::npos; cut = cut == 0 ? std::string_view::npos : path.rfind('\\', cut - 1)) {
    if (auto it = index.by_folder.find(path.substr(0, cut + 1)); it != index.by_folder.end()) return it->second;
  }
  return std::nullopt;
}

std::vector<std::string> detect_running_games(const std::vector<library::Game>& games, ProcessCache& cache,
                                              platform::ProcessList& processes) {
  const platform::FolderStops stops = platform::FolderStops::for_this_user();
  std::vector<WatchedGame> watched = watched_games(games, stops);
  // Nothing to look for: no need to walk the processes at all.
  if (watched.empty()) return {};
  auto snapshot = processes.snapshot();
  if (!snapshot) return {};

  // Real paths are asked of the file system once per executable; a path that
  // cannot be resolved now (a drive not mounted) is asked again next time.
  std::unordered_map<std::string, std::string> real_paths;
  std::size_t w = 0;
  for (const auto& game : games) {
    if (game.exe.empty()) continue;
    WatchedGame& watch = watched[w++];
    std::string real;
    if (auto known = cache.real_paths.find(game.exe); known != cache.real_paths.end()) {
      real = known->second;
    } else {
      std::error_code ec;
      fs::path resolved = fs::canonical(fs::path(game.exe), ec);
      if (ec) continue;
      real = resolved.string();
    }
    real_paths.emplace(game.exe, real);
    if (real == game.exe) continue;
    std::string real_key = normalise_path(real);
    if (real_key == watch.key) continue;
    watch.real_key = std::move(real_key);
    watch.real_folder = guess_game_folder(real, stops);
  }
  cache.real_paths = std::move(real_paths);

  std::unordered_map<platform::ProcessId, SeenProcess, ProcessIdHash> fresh;
  fresh.reserve(snapshot->size());
  for (auto& id : *snapshot) {
    if (fresh.contains(id)) continue;
    auto node = cache.processes.extract(id);
    if (!node.empty()) {
      fresh.insert(std::move(node));
      continue;
    }
    platform::ProcessImage image = processes.describe(id);
    SeenProcess seen{text::to_lower_full(image.file_name),
                     image.path ? std::optional<std::string>(normalise_path(*image.path)) : std::nullopt};
    fresh.emplace(std::move(id), std::move(seen));
  }
  cache.processes = std::move(fresh);

  const WatchIndex index(watched);
  std::vector<std::string> running;
  for (const auto& [id, seen] : cache.processes) {
    auto found = match_process(seen, index);
    if (!found) continue;
    const std::string& key = watched[*found].key;
    if (std::find(running.begin(), running.end(), key) != running.end()) continue;
    // A game that ended unseen by its parent keeps its place in the list: only
    // the processes that make a game run are asked again, each tick.
    if (!processes.running(id)) continue;
    running.push_back(key);
  }
  return running;
}

}  // namespace zelk::playtime
