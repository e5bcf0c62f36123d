#pragma once
// The work behind each page command, with its decoded arguments. The dispatcher
// decodes and schedules; each module's wiring file (wire_*.cpp) fills its entries.
// An entry left empty answers "commande indisponible : " and the command name.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/app.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "settings/launcher.hpp"

namespace zelk::shell {
struct ShellContext;
}

namespace zelk::app {

using Reply = Result<Json>;
using OptString = std::optional<std::string>;

struct Works {
  std::function<Reply()> launcher_settings;
  std::function<Reply(settings::Launcher settings)> set_launcher_settings;
  std::function<Reply()> themes;
  std::function<Reply()> theme_css;
  std::function<Reply()> library;
  std::function<Reply()> library_state;
  std::function<Reply(std::string name, std::string exe, OptString cover, std::optional<std::uint32_t> app)> add_game;
  std::function<Reply(std::string exe)> recognise_game;
  std::function<Reply(std::string name)> search_games;
  std::function<Reply(std::string id, std::uint32_t app)> choose_game;
  std::function<Reply()> achievements;
  std::function<Reply()> notify_current;
  std::function<Reply()> test_notice;
  std::function<Reply(std::string id)> remove_game;
  std::function<Reply(std::string id, std::string cover)> set_game_cover;
  std::function<Reply(std::string id)> start_game;
  std::function<Reply(std::string kind, OptString title)> pick_file;
  std::function<Reply()> update_check;
  std::function<Reply()> update_install;
  std::function<Reply()> account_state;
  std::function<Reply()> account_sign_in;
  std::function<Reply()> account_site;
  std::function<Reply(std::string action, OptString who, std::optional<Json> data)> account;
  // Inline: runs on the thread that delivered the call.
  std::function<Reply(std::string target)> open;
};

// Builds the table for a running application. Each wire_* adds one module's works.
Works make_works(AppHandle& app);

void wire_main(Works& works, AppHandle& app);     // settings, pick_file, open
void wire_library(Works& works, AppHandle& app);  // library, add/remove/cover, start, recognise

// The page's routes to files on the disk (the covers), added to the shell's context.
void add_page_routes(shell::ShellContext& context);
void wire_steam(Works& works, AppHandle& app);    // search, choose, achievements
void wire_notices(Works& works, AppHandle& app);  // notify_current, test_notice
void wire_themes(Works& works, AppHandle& app);   // themes, theme_css
void wire_account(Works& works, AppHandle& app);  // account_*
void wire_update(Works& works, AppHandle& app);   // update_*

}  // namespace zelk::app
