/*
 * Builds the games list sent to the account server, together with its totals. build_game_share
 * reads the play store and the library afresh, and game_share_of joins them with the achievement
 * progress that a callback supplies for each game id.
 */
#include "account/share.hpp"

#include "playtime/achievements.hpp"
#include "steam/progress.hpp"

namespace zelk::account {

Json game_share_of(const playtime::Store& store, const std::vector<library::Game>& games, const ProgressOf& progress) {
  const playtime::GameAchievements launcher = playtime::launcher_achievements_of(store);
  // The launcher's own achievements enter only the totals: 3 of them plus one game with 5 listed
  // and 2 built-in unlocks give 7 in that game's entry and 10 overall.
  std::uint64_t unlocked = launcher.unlocked;
  std::uint32_t score = launcher.score;
  std::uint64_t seconds = 0;
  Json list = Json::array();
  for (const library::Game& game : games) {
    const playtime::Play play = playtime::play_record(store.games, game);
    std::uint64_t builtin = 0;
    std::uint32_t builtin_points = 0;
    for (const auto& item : playtime::game_builtin_achievements(play)) {
      if (item.unlocked_at == 0) continue;
      ++builtin;
      builtin_points += item.score;
    }
    const auto pair = progress ? progress(game.id) : std::nullopt;
    // A game without a progress pair counts its built-in unlocks alone.
    const std::uint64_t game_unlocked = (pair ? pair->first : 0) + builtin;
    // Skipping takes nothing from the totals: there is no time, no unlock and therefore no
    // built-in points.
    if (play.seconds == 0 && game_unlocked == 0) continue;
    Json entry = Json::object();
    entry["name"] = game.name;
    entry["seconds"] = play.seconds;
    entry["unlocked"] = game_unlocked;
    list.push_back(std::move(entry));
    seconds = playtime::saturating_add(seconds, play.seconds);
    unlocked = playtime::saturating_add(unlocked, game_unlocked);
    score += builtin_points;
  }
  // Members in ascending key order, as every object we send.
  Json share = Json::object();
  share["games"] = std::move(list);
  share["score"] = score;
  share["seconds"] = seconds;
  share["unlocked"] = unlocked;
  return share;
}

Json build_game_share(const std::filesystem::path& data_folder) {
  const playtime::Store store = playtime::play_store(data_folder);
  const std::vector<library::Game> games = library::load_library(data_folder);
  return game_share_of(store, games,
                       [&](const std::string& id) { return steam::achievement_progress(data_folder, id); });
}

}  // namespace zelk::account
