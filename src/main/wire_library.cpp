#include <memory>

#include "library/commands.hpp"
#include "library/view.hpp"
#include "main/works.hpp"
#include "playtime/store.hpp"
#include "steam/achievement_list.hpp"
#include "steam/progress.hpp"

namespace zelk::app {
namespace {

// The library view reads play time and achievement progress from the modules
// above the library.
library::ViewSources make_view_sources() {
  library::ViewSources sources;
  sources.play_seconds = [](const std::filesystem::path& data) -> std::function<std::uint64_t(const library::Game&)> {
    auto store = std::make_shared<playtime::Store>(playtime::play_store(data));
    return [store](const library::Game& g) { return playtime::play_record(store->games, g).seconds; };
  };
  sources.achievement_progress = [](const std::filesystem::path& data, const std::string& id) {
    return steam::achievement_progress(data, id);
  };
  return sources;
}

library::SteamHooks make_steam_hooks() {
  library::SteamHooks hooks;
  return hooks;
}

library::RecogniseHooks make_recognise_hooks() {
  library::RecogniseHooks hooks;
  return hooks;
}

Reply null_reply(const Status& s) {
  if (!s) return fail(s.error());
  return Json(nullptr);
}

}  // namespace

void wire_library(Works& works, AppHandle& app) {
  (void)app;
  library::set_view_sources(make_view_sources());

  works.library = [] { return library::library_command(); };
  works.add_game = [](std::string name, std::string exe, OptString cover, std::optional<std::uint32_t> app_id) -> Reply {
    auto id = library::add_game({std::move(name), std::move(exe), std::move(cover), app_id}, make_steam_hooks());
    if (!id) return fail(id.error());
    return Json(*id);
  };
  works.recognise_game = [](std::string exe) { return library::recognise_game(exe, make_recognise_hooks()); };
  works.remove_game = [](std::string id) {
    return null_reply(library::remove_game(id, [](const std::filesystem::path& data, const std::string& game) {
      steam::delete_achievement_list(data, game);
    }));
  };
  works.set_game_cover = [](std::string id, std::string cover) { return null_reply(library::set_game_cover(id, cover)); };
  works.start_game = [](std::string id) { return null_reply(library::start_game(id)); };
}

}  // namespace zelk::app
