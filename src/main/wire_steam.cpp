/*
 * Fills three entries that pass their decoded arguments to the steam commands and return the
 * replies unchanged; the lambdas capture nothing, so app is not used.
 */
#include "main/works.hpp"
#include "steam/achievements_view.hpp"
#include "steam/commands.hpp"

namespace zelk::app {

void wire_steam(Works& works, AppHandle& app) {
  (void)app;
  works.search_games = [](std::string name) -> Reply { return steam::search_games_command(name); };
  works.choose_game = [](std::string id, std::uint32_t game_app) -> Reply {
    return steam::choose_game_command(id, game_app);
  };
  works.achievements = []() -> Reply { return steam::achievements_command(); };
}

}  // namespace zelk::app
