#pragma once
// The achievements watcher ("zelk-achievements"): turns Steam's per-user statistics
// into the unlocked lists of the library's games, and announces every achievement
// that becomes unlocked in any list of the achievements folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/app.hpp"
#include "base/clock.hpp"
#include "base/files.hpp"
#include "notices/notice.hpp"
#include "platform/file_watch.hpp"
#include "steam/install.hpp"

namespace zelk::steam {

namespace fs = std::filesystem;

struct SteamWatch {
  std::string id;
  std::uint32_t app = 0;

  bool operator==(const SteamWatch&) const = default;
};

struct ListSnapshot {
  std::optional<files::FileStamp> time;
  std::vector<std::uint32_t> unlocked;  // ascending
};

struct WatcherState {
  std::uint32_t pass_count = 0;
  bool first_pass = true;
  std::vector<SteamWatch> watched;
  std::optional<SteamUser> steam_user;
  // Looked up by a name in place, without a string made for each lookup.
  std::map<std::string, std::optional<files::FileStamp>, std::less<>> stats_seen;
  std::map<std::string, ListSnapshot, std::less<>> lists_seen;
};

// Waits between passes: true when a watched folder told of a change within the
// timeout. The real one is platform::wait_for_changes; a test answers at once.
using HintWait = std::function<bool(std::span<const int> descriptors, std::chrono::milliseconds timeout)>;

// The pace of the passes. A change the kernel tells of wakes the next pass early,
// so that an unlock shows at once; the periodic pass stays for what it cannot tell.
struct PassPace {
  // The pass when nothing is heard, after the end of the last one.
  std::chrono::milliseconds period{1000};
  // After the word of a change, before the pass: a write comes in several steps
  // (Steam writes its statistics file, then renames or touches it), and the rest
  // of a burst lands within it, so that the burst is one pass.
  std::chrono::milliseconds settle{30};
  // Between the end of a woken pass and the next woken pass: a folder written
  // without pause wakes a few passes a second, not one per write.
  std::chrono::milliseconds woken_gap{250};
};

class AchievementsWatcher {
 public:
  // Where each notice goes; the process's notice queue unless a test takes them.
  using NoticeSink = std::function<void(notices::Notice)>;

  AchievementsWatcher(AppHandle& app, fs::path data_folder, NoticeSink sink = {});

  // One pass: a rebuild every fifth pass, the stored lists, the conversion,
  // baselines, the scan.
  void pass();

  // One round of the loop: a pass, then the wait for the next one. True when the
  // wait ended on the word of a change rather than on the period.
  bool step(Clock& clock, Sleeper& sleeper, const HintWait& wait, const PassPace& pace = {});

  const WatcherState& state() const { return state_; }

 private:
  // Which files of a folder a pass looks at. Every file whose folder the kernel
  // told of a change, or of a folder it cannot tell of; otherwise each file in its
  // turn: once a minute where the kernel tells of every change (against a change
  // it never tells, such as a write through a mapping), within five passes where
  // it may not (a network file system written from another machine). Spread over
  // the passes, so that no pass looks at every file.
  struct Sweep {
    bool all = true;
    std::uint32_t pass = 0;
    std::uint32_t turns = 1;
    bool takes(std::uint32_t turn) const { return all || turn % turns == pass % turns; }
    // Whether the folder's listing is read again in this pass.
    bool lists() const { return all || pass % turns == 0; }
  };

  struct KeptSeen {
    std::optional<files::FileStamp> stamp;
    bool looked = false;  // the stamp above is known (a missing file is known too)
    bool read = false;    // only a list that read is remembered; a failed read is tried again
    std::uint32_t app = 0;
    bool watched = false;
  };

  // One library game as the rebuilds know it, kept from one rebuild to the next
  // while the library file stays the same: its stored list's file name and what
  // that list held when last read.
  struct LibraryGame {
    std::string id;
    std::string kept_name;  // within kept_folder_; empty when the id names no file
    std::uint32_t turn = 0;
    KeptSeen seen;
  };

  Sweep sweep_of(platform::FolderWatch& watch, std::uint32_t pass);
  // True when the library was read again.
  bool rebuild_library();
  // True when what some stored list says changed.
  bool look_at_kept(const Sweep& sweep);
  void update_watched();
  void update_account();
  void make_paths();
  void watch_folders();
  // True when a game's statistics could not be taken in and must be tried again.
  bool convert(const Sweep& sweep, std::vector<std::string>& first_seen);
  void baselines(const std::vector<std::string>& first_seen);
  void scan(const Sweep& sweep);
  void list_gone(const std::string& name, ListSnapshot& seen);
  void announce(const std::string& name, const std::vector<std::uint32_t>& new_ids);
  void emit_changed();
  std::vector<std::uint32_t> unlocked_ids(const std::string& name) const;

  // Paths of each watched game's statistics file and list, made again only when
  // the watched games or the Steam account change.
  struct WatchedPaths {
    fs::path stats;
    std::string stats_name;  // within stats_folder_
    std::uint32_t stats_turn = 0;
    fs::path list;
  };

  AppHandle& app_;
  fs::path data_folder_;
  fs::path folder_;  // DATA/achievements
  NoticeSink sink_;
  WatcherState state_;
  // The library file's stamp as last read, and its games with what their stored
  // lists held: a stored list is parsed again only when its file changed.
  std::optional<files::FileStamp> library_stamp_;
  bool library_read_ = false;
  std::vector<LibraryGame> library_;
  fs::path kept_folder_;                  // DATA/zelk-library/achievements
  std::vector<SteamWatch> next_watched_;  // the new list, its room kept
  std::vector<WatchedPaths> paths_;       // parallel to state_.watched
  std::size_t convertible_ = 0;           // watched games with a list path
  bool paths_current_ = false;
  fs::path stats_folder_;
  platform::FolderWatch kept_watch_;
  platform::FolderWatch stats_watch_;
  platform::FolderWatch lists_watch_;
  bool convert_again_ = false;
  bool woken_ = false;  // the last pass came on the word of a change
  std::vector<int> hint_descriptors_;
};

// Passes for the life of the process: a second apart, or sooner on the word of a
// change in a watched folder.
[[noreturn]] void watch_achievements(AppHandle& app, const fs::path& data_folder, Clock& clock, Sleeper& sleeper,
                                     const HintWait& wait);

// The body of the thread "zelk-achievements".
[[noreturn]] void achievements_thread(AppHandle& app, fs::path data_folder);

}  // namespace zelk::steam
