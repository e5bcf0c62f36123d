#pragma once
// The "achievements" command: every achievement set of the user, the launcher's
// own first ("@zelk"), then one per library game with its Steam list or catalogue
// joined with its unlocks, and its six built-in achievements.
#include <filesystem>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "playtime/achievements.hpp"

namespace zelk::steam {

namespace fs = std::filesystem;

using playtime::AchievementItem;
using playtime::GameAchievements;

// Fills unlocked, total, score, score_total and last from `items` (score sums wrap).
void summarise_items(GameAchievements& set);

// "@zelk" first, then each library game in library order.
std::vector<GameAchievements> achievements_view(const fs::path& data_folder);

// The command's work: the data folder's error, or the JSON array.
Result<Json> achievements_command();

}  // namespace zelk::steam
