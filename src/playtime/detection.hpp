#pragma once
// Which library games run now, from the machine's processes: by the program's
// exact path, by its install folder, or by file name when the path is hidden.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/library_file.hpp"
#include "library/session.hpp"
#include "platform/folder_stops.hpp"
#include "platform/processes.hpp"

namespace zelk::playtime {

// What a process runs, learnt once in its life.
struct SeenProcess {
  std::string exe_name;                   // file name, lower case
  std::optional<std::string> image_path;  // normalised; none when hidden
  // Normalised paths of the programs it runs on another's behalf: a script, the
  // AppImage it came from, the game it was before it replaced its program.
  std::vector<std::string> stands_for;
  // The game it matched (index into the watched list) in the watched list made
  // `matched_in`; matched again only when that list is another one.
  std::uint64_t matched_in = 0;
  std::optional<std::size_t> game;
  std::uint64_t seen_in = 0;  // the last tick whose snapshot held it
};

struct ProcessIdHash {
  std::size_t operator()(const platform::ProcessId& id) const noexcept {
    return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(id.pid) << 32) ^ id.start) ^
           std::hash<std::string_view>()(id.name);
  }
};

// Lives as long as the tracker.
struct ProcessCache {
  // The processes of the last good snapshot.
  std::unordered_map<platform::ProcessId, SeenProcess, ProcessIdHash> processes;
  // Library executables whose path goes through a link, by the path as picked:
  // the system names a running program by its real path.
  std::unordered_map<std::string, std::string> real_paths;
  // The watched games as last made, remade only for executables not seen before
  // and, whole, when the home folder or the mounts change.
  struct Watch;
  std::shared_ptr<Watch> watch;
  // Ticks in a row each started group (by serial) has had no process.
  std::unordered_map<std::uint64_t, int> groups_absent;
  // The started groups found empty for good in the last tick: to be forgotten.
  std::vector<std::uint64_t> ended_groups;
};

struct WatchedGame {
  std::string key;                    // play key
  std::optional<std::string> folder;  // normalised, ends with "\"
  // The same for the executable's real path, when links make it another one.
  std::optional<std::string> real_key;
  std::optional<std::string> real_folder;
};

// The games that have an executable, in library order.
std::optional<WatchedGame> next_watched_game(
    const std::vector<library::Game>& games, std::size_t& cursor,
    const platform::FolderStops& stops = platform::FolderStops::for_this_user());
std::vector<WatchedGame> watched_games(const std::vector<library::Game>& games,
                                       const platform::FolderStops& stops = platform::FolderStops::for_this_user());

// The folder a game is installed in, guessed from its executable's path. The
// climb ends, with no folder, where a drive root would end it (`stops`).
std::optional<std::string> guess_game_folder(
    std::string_view exe, const platform::FolderStops& stops = platform::FolderStops::for_this_user());

// The play keys of the running games, each once, in the order found; the cache
// then holds the snapshot's processes. A failed snapshot gives none and keeps it.
// A game started from the library also runs while a process of the group made
// for it does (`started`), whatever program that process runs.
std::vector<std::string> detect_running_games(const std::vector<library::Game>& games, ProcessCache& cache,
                                              platform::ProcessList& processes,
                                              const std::vector<library::StartedGroup>& started = {});

// The watched games looked up by exact key, by file name and by folder.
struct WatchIndex {
  explicit WatchIndex(const std::vector<WatchedGame>& watched);  // views into `watched`
  std::unordered_map<std::string_view, std::size_t> by_key;      // first game of a key
  std::unordered_map<std::string_view, std::size_t> by_file;     // first game of a file name
  std::unordered_map<std::string_view, std::size_t> by_folder;   // last game of a folder
};

// The game a seen process belongs to, if any (index into the watched list).
std::optional<std::size_t> match_process(const SeenProcess& process, const WatchIndex& index);

}  // namespace zelk::playtime
