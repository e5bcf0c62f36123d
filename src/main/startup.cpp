#include "main/startup.hpp"

#include "base/threads.hpp"
#include "platform/folders.hpp"
#include "playtime/tracker.hpp"
#include "settings/launcher.hpp"
#include "steam/sync.hpp"
#include "steam/watcher.hpp"

namespace zelk::app {

WorkerTable program_workers() {
  WorkerTable table;
  // Each body joins here when its module lands; the order is the start order.
  table.workers = {
      {"zelk-discord", {}},       // discord_thread(data folder)
      {"zelk-achievements", steam::achievements_thread},
      {"zelk-steam", steam::steam_thread},
      {"zelk-playtime", playtime::playtime_thread},
      {"zelk-account", {}},       // account_thread(app, data folder): presence
  };
  // table.splash = splash_thread(app, sounds) once the splash lands.
  return table;
}

namespace {

// A thread that cannot start ends the hook with the system's own description of
// the failure, without the thread facility's words before it.
std::string system_description(std::string_view spawn_error) {
  constexpr std::string_view lead = "failed to spawn thread: ";
  return std::string(spawn_error.starts_with(lead) ? spawn_error.substr(lead.size()) : spawn_error);
}

}  // namespace

Status start_workers_with(AppHandle& app, const WorkerTable& table) {
  for (const Worker& worker : table.workers) {
    if (!worker.body) continue;
    // The folder is asked for anew for each thread; without it the thread is not started.
    auto folder = platform::data_folder();
    if (!folder) continue;
    auto thread = spawn_named(worker.name, [&app, body = worker.body, folder = *folder] { body(app, folder); });
    if (!thread) return fail(system_description(thread.error()));
    thread->detach();
  }

  auto folder = platform::data_folder();
  settings::Launcher launcher =
      folder ? settings::load_launcher_settings(*folder) : settings::default_launcher_settings();

  if (launcher.intro && table.splash) {
    // The splash shows "main" during its animation.
    auto thread = spawn_named("zelk-splash", [&app, splash = table.splash, sounds = launcher.sounds] {
      splash(app, sounds);
    });
    if (!thread) return fail(system_description(thread.error()));
    thread->detach();
    return {};
  }

  if (!app.has_window("main")) return {};
  if (!app.show_window("main")) return fail("the window \"main\" could not be shown");
  return {};
}

Status start_workers(AppHandle& app) { return start_workers_with(app, program_workers()); }

}  // namespace zelk::app
