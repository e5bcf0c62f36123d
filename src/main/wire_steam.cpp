#include "main/works.hpp"
#include "steam/achievements_view.hpp"

namespace zelk::app {

void wire_steam(Works& works, AppHandle& app) {
  (void)app;
  works.achievements = []() -> Reply { return steam::achievements_command(); };
}

}  // namespace zelk::app
