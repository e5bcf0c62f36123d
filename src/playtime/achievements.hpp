#pragma once
// Zelk's own achievements, computed from the play-time store alone: eight for the
// launcher as a whole (shown as the pseudo-game "@zelk") and six for every game.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "playtime/store.hpp"

namespace zelk::playtime {

struct LauncherAchievement {
  const char* title;
  const char* description;
  const char* mark;
  std::uint32_t id;
  std::uint32_t points;
};

struct GameAchievementKind {
  const char* title;
  const char* description;
  const char* mark;
  std::uint32_t kind;
  std::uint32_t points;
};

extern const std::array<LauncherAchievement, 8> launcher_achievement_table;
extern const std::array<GameAchievementKind, 6> game_achievement_table;

// Goal of a per-game kind; kinds outside 1..5 are measured as kind 6.
std::uint64_t game_achievement_goal(std::uint32_t kind);
// The measure of a kind on one game's record: its seconds, or its days for kind 3.
std::uint64_t game_achievement_value(const Play& play, std::uint32_t kind);

struct Progress {
  std::uint64_t value = 0;
  std::uint64_t goal = 0;
  bool operator==(const Progress&) const = default;
};

// Measure and goal of a launcher achievement; ids outside 1..7 are measured as 8.
Progress launcher_achievement_progress(const Store& store, std::uint32_t id);

// Length of the longest run of consecutive day numbers.
std::uint64_t longest_streak(const std::vector<std::int64_t>& days);

// Games played (300 seconds or more) and total seconds over the whole store.
std::uint64_t games_played(const Store& store);
std::uint64_t total_seconds(const Store& store);

// 100 when unlocked; otherwise value*100/goal, remainder dropped, at most 99.
std::uint8_t achievement_percentage(bool unlocked, std::uint64_t value, std::uint64_t goal);

// One achievement as the achievements view shows it.
struct AchievementItem {
  std::uint32_t id = 0;
  std::string name;
  std::string desc;
  std::uint32_t score = 0;
  bool secret = false;
  std::uint8_t pct = 0;
  std::uint64_t unlocked_at = 0;  // 0: locked
  std::optional<std::string> icon_url;
  std::optional<std::string> mark;

  bool operator==(const AchievementItem&) const = default;
};

// One achievement set as the achievements view shows it.
struct GameAchievements {
  std::string id;
  std::string name;
  std::optional<std::string> cover_url;
  std::uint64_t unlocked = 0;
  std::uint64_t total = 0;
  std::uint32_t score = 0;
  std::uint32_t score_total = 0;
  std::uint64_t last = 0;
  bool followed = false;
  bool choosable = false;
  std::vector<AchievementItem> items;
  std::vector<AchievementItem> zelk;
  std::uint64_t seconds = 0;
};

// Keys in field order; mark left out when absent, icon_url null when absent.
Json serialize_achievement_item(const AchievementItem& item);
Json serialize_achievement_items(const std::vector<AchievementItem>& items);
Json serialize_game_achievements(const GameAchievements& set);

// The launcher's pseudo-game from a store.
GameAchievements launcher_achievements_of(const Store& store);
// The same, from the published store.
GameAchievements launcher_achievements(const std::filesystem::path& data_folder);
// One game's six built-in achievements, in table order.
std::vector<AchievementItem> game_builtin_achievements(const Play& play);

}  // namespace zelk::playtime
