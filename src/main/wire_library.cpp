/*
 * Connects the library commands to the play time and Steam modules, which the library reaches only
 * through the function tables built here. wire_library installs the view sources once and fills
 * the works slots; the hooks for adding and recognising a game are built anew at each call.
 * add_page_routes is separate: it serves cover files through the shell's context, so it has to run
 * before main moves that context into the shell.
 */
#include <memory>

#include "library/commands.hpp"
#include "library/covers.hpp"
#include "library/view.hpp"
#include "main/works.hpp"
#include "platform/folders.hpp"
#include "playtime/store.hpp"
#include "shell/context.hpp"
#include "steam/achievement_list.hpp"
#include "steam/choice.hpp"
#include "steam/identify.hpp"
#include "steam/languages.hpp"
#include "steam/progress.hpp"
#include "steam/schema.hpp"

namespace zelk::app {
namespace {

// The library view reads play time and achievement progress from the modules
// above the library.
library::ViewSources make_view_sources() {
  library::ViewSources sources;
  sources.play_seconds = [](const std::filesystem::path& data) -> std::function<std::uint64_t(const library::Game&)> {
    // The store is read once for each data folder request, and the returned function looks up
    // every game in that one copy. The shared pointer keeps the store alive after this lambda
    // returns, and lets copies of the function share it.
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
  hooks.choose_achievement_list = [](const std::filesystem::path& data, const std::string& id, std::uint32_t app) {
    return steam::choose_achievement_list(data, id, app);
  };
  hooks.wake_steam_thread = [] { steam::wake_steam_thread(); };
  return hooks;
}

library::RecogniseHooks make_recognise_hooks() {
  library::RecogniseHooks hooks;
  hooks.identify_game = [](const std::string& exe) -> Result<std::optional<library::FoundGame>> {
    auto match = ZELK_TRY(steam::identify_game(exe));
    // No match is a success holding an empty optional. Only a failed identification leaves as an
    // error, through ZELK_TRY above.
    if (!match) return std::optional<library::FoundGame>{};
    return library::FoundGame{match->name, match->app, match->installed};
  };
  hooks.steam_language = [] { return steam::steam_language(); };
  hooks.count_steam_achievements = [](std::uint32_t app, const std::string& language) -> Result<std::uint64_t> {
    // The whole list is fetched just for its size; a failed fetch is passed on as an error and not
    // as a count of 0.
    auto defs = ZELK_TRY(steam::fetch_steam_achievements(app, language));
    return static_cast<std::uint64_t>(defs.size());
  };
  return hooks;
}

// Null means there is no unread file to report. Otherwise all three keys are present: a file with
// no copy gives its path under "file", null under "copy", and the moved flag as it stands.
Json unread_json(const std::optional<files::UnreadFile>& unread) {
  if (!unread) return Json(nullptr);
  Json o = Json::object();
  o["file"] = files::path_text(unread->file);
  o["copy"] = unread->copy ? Json(files::path_text(*unread->copy)) : Json(nullptr);
  o["moved"] = unread->moved;
  return o;
}

// What the page shows in place of an empty shelf when the library or the play
// times read as nothing only because their file could not be read. A command of
// its own, so that the "library" reply keeps its shape for every other caller.
Reply library_state() {
  // An unknown data folder fails the whole command, so the page can tell it from two nulls, which
  // mean that neither file is reported unread.
  auto data = ZELK_TRY(platform::data_folder());
  Json o = Json::object();
  o["library"] = unread_json(library::library_unread(data));
  o["playtime"] = unread_json(playtime::play_store_unread(data));
  return o;
}

// Shared by the commands that have nothing to return: success becomes a JSON null, and an error
// keeps its text.
Reply null_reply(const Status& s) {
  if (!s) return fail(s.error());
  return Json(nullptr);
}

}  // namespace

void add_page_routes(shell::ShellContext& context) {
  // The data folder is asked at each request, as every command does.
  context.routes.push_back(
      {std::string(library::covers_route), [](std::string_view name) -> std::optional<shell::DiskFile> {
         auto data = platform::data_folder();
         if (!data) return std::nullopt;
         auto cover = library::open_cover(*data, name);
         // An unknown data folder and a cover that cannot be opened look the same to the shell: no
         // file for this name.
         if (!cover) return std::nullopt;
         return shell::DiskFile{std::move(cover->file), std::string(cover->media_type)};
       }});
}

void wire_library(Works& works, AppHandle& app) {
  (void)app;
  // Set before the slots are filled, so that a library command called through the table finds its
  // sources in place.
  library::set_view_sources(make_view_sources());

  works.library = [] { return library::library_command(); };
  works.library_state = [] { return library_state(); };
  works.add_game = [](std::string name, std::string exe, OptString cover,
                      std::optional<std::uint32_t> app_id) -> Reply {
    // The strings are taken by value in the closure and moved on into the new game, so they are
    // empty or unspecified after this call.
    auto id = library::add_game({std::move(name), std::move(exe), std::move(cover), app_id}, make_steam_hooks());
    if (!id) return fail(id.error());
    return Json(*id);
  };
  works.recognise_game = [](std::string exe) { return library::recognise_game(exe, make_recognise_hooks()); };
  works.remove_game = [](std::string id) {
    // The library calls this back with the folder and the game's id, which lets a removal also
    // delete the Steam achievement list without the library knowing that module.
    return null_reply(library::remove_game(id, [](const std::filesystem::path& data, const std::string& game) {
      steam::delete_achievement_list(data, game);
    }));
  };
  works.set_game_cover = [](std::string id, std::string cover) {
    return null_reply(library::set_game_cover(id, cover));
  };
  works.start_game = [](std::string id) { return null_reply(library::start_game(id)); };
}

}  // namespace zelk::app
