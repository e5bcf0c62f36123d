#include "playtime/achievements.hpp"

#include <algorithm>

namespace zelk::playtime {

const std::array<LauncherAchievement, 8> launcher_achievement_table = {{
    {"Bienvenue à bord", "Joue à un premier jeu de ta bibliothèque.", "gamepad-2", 1, 5},
    {"Trois à la suite", "Joue trois jours d\u2019affilée.", "calendar", 2, 10},
    {"Bien installé", "Cumule dix heures de jeu.", "clock", 3, 10},
    {"Retrouvailles", "Reprends un jeu laissé de côté depuis trente jours.", "sparkles", 4, 10},
    {"Touche-à-tout", "Joue à cinq jeux différents.", "library-big", 5, 15},
    {"Semaine complète", "Joue sept jours d\u2019affilée.", "flame", 6, 15},
    {"Pilier", "Cumule cent heures de jeu.", "crown", 7, 15},
    {"Explorateur", "Joue à dix jeux différents.", "compass", 8, 20},
}};

const std::array<GameAchievementKind, 6> game_achievement_table = {{
    {"Première partie", "Joue cinq minutes à ce jeu.", "play", 1, 5},
    {"Mise en jambes", "Joue une heure à ce jeu.", "clock", 2, 10},
    {"Rendez-vous régulier", "Joue à ce jeu sept jours différents.", "calendar", 3, 15},
    {"Bien lancé", "Joue dix heures à ce jeu.", "flame", 4, 20},
    {"Inséparable", "Joue cinquante heures à ce jeu.", "heart", 5, 25},
    {"Légende", "Joue cent heures à ce jeu.", "crown", 6, 25},
}};

std::uint64_t game_achievement_goal(std::uint32_t kind) {
  switch (kind) {
    case 1:
      return 300;
    case 2:
      return 3600;
    case 3:
      return 7;
    case 4:
      return 36000;
    case 5:
      return 180000;
    default:
      return 360000;
  }
}

std::uint64_t game_achievement_value(const Play& play, std::uint32_t kind) {
  return kind == 3 ? static_cast<std::uint64_t>(play.days.size()) : play.seconds;
}

std::uint64_t games_played(const Store& store) {
  return static_cast<std::uint64_t>(
      std::count_if(store.games.begin(), store.games.end(), [](const auto& g) { return g.second.seconds >= 300; }));
}

std::uint64_t total_seconds(const Store& store) {
  std::uint64_t sum = 0;
  for (const auto& [key, play] : store.games) sum = saturating_add(sum, play.seconds);
  return sum;
}

std::uint64_t longest_streak(const std::vector<std::int64_t>& days) {
  if (days.empty()) return 0;
  std::vector<std::int64_t> sorted = days;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::uint64_t best = 1;
  std::uint64_t run = 1;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    // Sorted and distinct, so the previous one plus 1 cannot overflow here.
    run = sorted[i] == sorted[i - 1] + 1 ? run + 1 : 1;
    best = std::max(best, run);
  }
  return best;
}

Progress launcher_achievement_progress(const Store& store, std::uint32_t id) {
  switch (id) {
    case 1:
      return {games_played(store), 1};
    case 2:
      return {longest_streak(store.days), 3};
    case 3:
      return {total_seconds(store), 36000};
    case 4:
      return {store.found_again ? 1u : 0u, 1};
    case 5:
      return {games_played(store), 5};
    case 6:
      return {longest_streak(store.days), 7};
    case 7:
      return {total_seconds(store), 360000};
    default:
      return {games_played(store), 10};
  }
}

std::uint8_t achievement_percentage(bool unlocked, std::uint64_t value, std::uint64_t goal) {
  if (unlocked) return 100;
  if (goal == 0) return 99;
  const unsigned __int128 pct = static_cast<unsigned __int128>(value) * 100 / goal;
  return static_cast<std::uint8_t>(pct > 99 ? 99 : pct);
}

Json serialize_achievement_item(const AchievementItem& item) {
  Json out = Json::object();
  out["id"] = item.id;
  out["name"] = item.name;
  out["desc"] = item.desc;
  out["score"] = item.score;
  out["secret"] = item.secret;
  out["pct"] = item.pct;
  out["unlocked_at"] = item.unlocked_at;
  out["icon_url"] = item.icon_url ? Json(*item.icon_url) : Json(nullptr);
  if (item.mark) out["mark"] = *item.mark;
  return out;
}

Json serialize_achievement_items(const std::vector<AchievementItem>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(serialize_achievement_item(item));
  return out;
}

Json serialize_game_achievements(const GameAchievements& set) {
  Json out = Json::object();
  out["id"] = set.id;
  out["name"] = set.name;
  out["cover_url"] = set.cover_url ? Json(*set.cover_url) : Json(nullptr);
  out["unlocked"] = set.unlocked;
  out["total"] = set.total;
  out["score"] = set.score;
  out["score_total"] = set.score_total;
  out["last"] = set.last;
  out["followed"] = set.followed;
  out["choosable"] = set.choosable;
  out["items"] = serialize_achievement_items(set.items);
  out["zelk"] = serialize_achievement_items(set.zelk);
  out["seconds"] = set.seconds;
  return out;
}

namespace {

std::uint64_t unlock_time(const std::map<std::uint32_t, std::uint64_t>& unlocked, std::uint32_t key) {
  auto it = unlocked.find(key);
  return it == unlocked.end() ? 0 : it->second;
}

}  // namespace

GameAchievements launcher_achievements_of(const Store& store) {
  GameAchievements set;
  set.id = "@zelk";
  set.name = "Zelk";
  set.followed = true;
  set.choosable = false;
  set.seconds = total_seconds(store);
  for (const auto& row : launcher_achievement_table) {
    const std::uint64_t at = unlock_time(store.unlocked, row.id);
    const Progress p = launcher_achievement_progress(store, row.id);
    AchievementItem item{row.id,     row.title,    row.description,
                         row.points, false,        achievement_percentage(at != 0, p.value, p.goal),
                         at,         std::nullopt, std::string(row.mark)};
    set.items.push_back(std::move(item));
  }
  set.total = set.items.size();
  for (const auto& item : set.items) {
    set.score_total += item.score;
    if (item.unlocked_at == 0) continue;
    ++set.unlocked;
    set.score += item.score;
    set.last = std::max(set.last, item.unlocked_at);
  }
  return set;
}

GameAchievements launcher_achievements(const std::filesystem::path& data_folder) {
  return launcher_achievements_of(play_store(data_folder));
}

std::vector<AchievementItem> game_builtin_achievements(const Play& play) {
  std::vector<AchievementItem> items;
  for (const auto& row : game_achievement_table) {
    const std::uint64_t at = unlock_time(play.unlocked, row.kind);
    items.push_back(
        {row.kind, row.title, row.description, row.points, false,
         achievement_percentage(at != 0, game_achievement_value(play, row.kind), game_achievement_goal(row.kind)), at,
         std::nullopt, std::string(row.mark)});
  }
  return items;
}

}  // namespace zelk::playtime
