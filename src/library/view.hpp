#pragma once
// The library as the page sees it: one GameView per game, in library order.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "library/library_file.hpp"

namespace zelk::library {

struct GameView {
  std::string id;
  std::string name;
  std::string exe;
  std::string cover;
  std::uint64_t added = 0;
  std::uint64_t last = 0;
  // The cover's address on the page's own origin (never its bytes), or nothing.
  std::optional<std::string> cover_url;
  bool found = false;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> achievements;  // unlocked, total
  std::uint64_t seconds = 0;
};

// What the view takes from the play-time store and the achievement lists, which
// live in modules above this one; the application fills it in at start.
struct ViewSources {
  // Takes one copy of the play-time store and gives a game's total seconds from it.
  std::function<std::function<std::uint64_t(const Game&)>(const fs::path& data_folder)> play_seconds;
  // (unlocked, total) of a game's stored achievement definitions, or nothing.
  std::function<std::optional<std::pair<std::uint64_t, std::uint64_t>>(const fs::path& data_folder,
                                                                       const std::string& id)>
      achievement_progress;
};

// Sources used by library_view(data_folder); empty ones give 0 seconds and null.
void set_view_sources(ViewSources sources);
ViewSources view_sources();

std::vector<GameView> library_view(const fs::path& data_folder, const ViewSources& sources);
std::vector<GameView> library_view(const fs::path& data_folder);

// Whether the path leads (links followed) to something that exists and is not a folder.
bool is_existing_file(const std::string& path);

Json game_view_json(const GameView& view);
Json library_view_json(const std::vector<GameView>& views);

}  // namespace zelk::library
