#pragma once
// The watcher benchmarks' setting: a data folder and a Steam tree in a temporary
// home, library games of which the first ones are followed with a Steam list of
// 50 achievements, and their statistics files in place.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/app.hpp"
#include "library/library_file.hpp"
#include "steam/achievement_list.hpp"
#include "support/steam_kv_writer.hpp"
#include "support/steam_registry_file.hpp"
#include "support/temp_home.hpp"

namespace zelk::bench {

inline constexpr std::uint32_t watcher_account = 4242;

class NullApp : public AppHandle {
 public:
  bool emit(std::string_view, std::string_view, const Json&) override {
    events.fetch_add(1);
    return true;
  }
  bool show_window(std::string_view) override { return true; }
  std::optional<std::string> pick_file(const std::string&, const FileFilter&) override { return std::nullopt; }
  std::atomic<int> events{0};
};

inline std::uint32_t app_of(int i) { return 1000 + static_cast<std::uint32_t>(i); }

inline std::filesystem::path stats_path(const std::filesystem::path& steam, int i) {
  return steam / "appcache" / "stats" /
         ("UserGameStats_" + std::to_string(watcher_account) + "_" + std::to_string(app_of(i)) + ".bin");
}

// A statistics file with the first `unlocked` achievements unlocked.
inline std::string stats_bytes(int unlocked) {
  std::vector<testing::StatUnlock> unlocks;
  for (int b = 0; b < unlocked; ++b)
    unlocks.push_back({static_cast<std::uint32_t>(1 + b / 32), static_cast<std::uint32_t>(b % 32),
                       1700000000u + static_cast<std::uint32_t>(b)});
  return testing::user_stats_file(unlocks);
}

// Game i holds i % 20 unlocks.
struct WatcherScene {
  testing::TempHome home;
  std::filesystem::path steam;

  WatcherScene(int followed, int in_library) {
    steam = home.root() / "steam";
    std::filesystem::create_directories(steam / "appcache" / "stats");
    testing::write_steam_registry(home.root(), steam, watcher_account);
    const std::filesystem::path data = home.data_folder();
    std::vector<library::Game> games;
    for (int i = 0; i < in_library; ++i) {
      std::string id = "game-" + std::to_string(i);
      games.push_back({id, "Game " + std::to_string(i), "/games/" + id + "/game.exe", "", 1, 0});
      if (i >= followed) continue;
      steam::Kept kept{app_of(i), true, false, "english", 1, games.back().exe, {}};
      for (std::uint32_t a = 0; a < 50; ++a)
        kept.items.push_back({256 + a, "Achievement " + std::to_string(a), "Something to do", false, "icon.jpg"});
      steam::save_achievement_list(data, id, kept);
      testing::write_file(stats_path(steam, i), stats_bytes(i % 20));
    }
    library::save_library(data, games);
  }
};

}  // namespace zelk::bench
