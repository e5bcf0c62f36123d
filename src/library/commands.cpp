#include "library/commands.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "library/covers.hpp"
#include "library/game_id.hpp"
#include "library/library_file.hpp"
#include "library/session.hpp"
#include "library/view.hpp"
#include "platform/folders.hpp"
#include "platform/spawn.hpp"
#include "settings/picked.hpp"

namespace zelk::library {

Result<Json> library_command() {
  fs::path data = ZELK_TRY(platform::data_folder());
  return library_view_json(library_view(data));
}

Result<std::string> add_game(const AddGameArgs& args, const SteamHooks& steam, Clock& clock) {
  ZELK_TRY_STATUS(settings::check_picked_path(args.exe));
  bool with_cover = args.cover && !args.cover->empty();
  if (with_cover) ZELK_TRY_STATUS(settings::check_picked_path(*args.cover));
  fs::path data = ZELK_TRY(platform::data_folder());
  std::string name = text::trim_white_space(args.name);
  if (name.empty()) return fail(need_name_text);
  if (!is_existing_file(args.exe)) return fail(missing_program_text);

  std::string id;
  {
    LibraryLock lock;
    std::vector<Game> games = ZELK_TRY(load_library_for_change(lock, data));
    id = make_game_id(name, games);
    std::string cover;
    if (with_cover) cover = ZELK_TRY(copy_cover(data, id, *args.cover));
    games.push_back(Game{id, name, args.exe, cover, clock.unix_seconds(), 0});
    ZELK_TRY_STATUS(save_library(lock, data, games));
    // Only now that the library names the new file may the old ones go.
    if (with_cover) remove_other_covers(data, id, cover);
  }

  // The list choice loads the library itself, so it runs after the lock is gone.
  if (args.app) {
    if (!steam.choose_achievement_list) return fail(steam_unavailable_text);
    ZELK_TRY_STATUS(steam.choose_achievement_list(data, id, *args.app));
  }
  if (steam.wake_steam_thread) steam.wake_steam_thread();
  return id;
}

Result<Json> recognise_game(const std::string& exe, const RecogniseHooks& hooks) {
  ZELK_TRY_STATUS(settings::check_picked_path(exe));
  if (!hooks.identify_game || !hooks.steam_language || !hooks.count_steam_achievements) {
    return fail(steam_unavailable_text);
  }
  std::optional<FoundGame> found = ZELK_TRY(hooks.identify_game(exe));
  if (!found) return Json(nullptr);
  std::string language = hooks.steam_language();
  std::uint64_t count = ZELK_TRY(hooks.count_steam_achievements(found->app, language));
  Json reply = Json::object();
  reply["name"] = found->name;
  reply["achievements"] = count;
  return reply;
}

Status remove_game(const std::string& id,
                   const std::function<void(const fs::path& data_folder, const std::string& id)>& removed) {
  fs::path data = ZELK_TRY(platform::data_folder());
  std::string cover;
  bool any = false;
  {
    LibraryLock lock;
    std::vector<Game> games = ZELK_TRY(load_library_for_change(lock, data));
    auto first = std::find_if(games.begin(), games.end(), [&](const Game& g) { return g.id == id; });
    if (first != games.end()) cover = first->cover;
    any = std::erase_if(games, [&](const Game& g) { return g.id == id; }) > 0;
    ZELK_TRY_STATUS(save_library(lock, data, games));
    // Still under the lock: a game added again under this id meanwhile, in any
    // process, must not lose its new cover. Tidying only: a name that could leave
    // the covers folder is never used.
    if (any && !cover.empty()) delete_cover(data, cover);
  }
  if (!any) return {};
  if (removed && is_file_safe_id(id)) removed(data, id);
  return {};
}

Status set_game_cover(const std::string& id, const std::string& cover) {
  ZELK_TRY_STATUS(settings::check_picked_path(cover));
  fs::path data = ZELK_TRY(platform::data_folder());
  LibraryLock lock;
  std::vector<Game> games = ZELK_TRY(load_library_for_change(lock, data));
  auto game = std::find_if(games.begin(), games.end(), [&](const Game& g) { return g.id == id; });
  if (game == games.end()) return fail(unknown_game_text);
  std::string name = ZELK_TRY(copy_cover(data, id, cover));
  game->cover = name;
  ZELK_TRY_STATUS(save_library(lock, data, games));
  // After the save, so that a failed save leaves the library naming a cover that is there.
  remove_other_covers(data, id, name);
  return {};
}

namespace {

Result<platform::ChildProcess> start_program(const std::string& exe) {
  std::error_code ec;
  fs::path program = fs::absolute(fs::path(exe), ec);
  if (ec) program = exe;
  fs::path folder = program.parent_path();
  std::vector<std::string> argv;
  if (platform::is_windows_program(program)) {
    fs::path wine = platform::find_in_path("wine");
    if (wine.empty()) return fail(no_wine_text);
    argv = {wine.string(), program.string()};
  } else {
    argv = {program.string()};
  }
  auto child = platform::spawn_program(argv, folder);
  // An empty or text file picked as the game: say so before the system's words.
  if (!child && argv.size() == 1 && !platform::is_native_program(program))
    return fail(std::string(not_a_program_text) + " : " + child.error());
  return child;
}

}  // namespace

Status start_game(const std::string& id, Clock& clock) {
  fs::path data = ZELK_TRY(platform::data_folder());
  std::vector<Game> games = load_library(data);
  auto game = std::find_if(games.begin(), games.end(), [&](const Game& g) { return g.id == id; });
  if (game == games.end()) return fail(unknown_game_text);
  if (!is_existing_file(game->exe)) return fail(std::string(missing_program_text) + " : " + game->exe);

  platform::ChildProcess child = ZELK_TRY(start_program(game->exe));
  record_started_group(static_cast<std::uint32_t>(child.pid()), game->exe);
  record_session(CurrentSession{std::move(child), game->name, clock.unix_seconds()});

  // The start stands even when `last` cannot be written.
  LibraryLock lock;
  auto again = load_library_for_change(lock, data);
  if (!again) return {};
  auto same = std::find_if(again->begin(), again->end(), [&](const Game& g) { return g.id == id; });
  if (same == again->end()) return {};
  same->last = clock.unix_seconds();
  (void)save_library(lock, data, *again);
  return {};
}

}  // namespace zelk::library
