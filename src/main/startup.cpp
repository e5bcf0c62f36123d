#include "main/startup.hpp"

#include <map>
#include <mutex>
#include <system_error>

#include "account/presence.hpp"
#include "base/errors.hpp"
#include "base/threads.hpp"
#include "discord/presence.hpp"
#include "platform/file_lock.hpp"
#include "platform/folders.hpp"
#include "playtime/tracker.hpp"
#include "settings/launcher.hpp"
#include "splash/splash_thread.hpp"
#include "steam/sync.hpp"
#include "steam/watcher.hpp"

namespace zelk::app {

WorkerTable program_workers() {
  WorkerTable table;
  // Each body joins here when its module lands; the order is the start order.
  table.workers = {
      {"zelk-discord", [](AppHandle&, const std::filesystem::path& folder) { discord::discord_thread(folder); }},
      {"zelk-achievements", steam::achievements_thread},
      {"zelk-steam", steam::steam_thread},
      {"zelk-playtime", playtime::playtime_thread},
      {"zelk-account",
       [](AppHandle& app, const std::filesystem::path& folder) { account::account_thread(app, folder); }},
  };
  table.splash = splash::splash_thread;
  return table;
}

namespace {

struct Ownership {
  std::mutex mutex;
  std::map<std::filesystem::path, platform::FileLock> held;
};

Ownership& ownership() {
  static auto* o = new Ownership;
  return *o;
}

constexpr std::chrono::seconds ownership_retry{5};

}  // namespace

Status hold_data_ownership(const std::filesystem::path& data_folder) {
  Ownership& o = ownership();
  // The workers of this process wait here together: the first one waits for the
  // file lock, the others for it.
  std::lock_guard guard(o.mutex);
  if (o.held.contains(data_folder)) return {};
  std::error_code ec;
  std::filesystem::create_directories(data_folder, ec);
  if (ec) return fail(os_error_text(ec.value()));
  platform::FileLock lock = ZELK_TRY(platform::FileLock::acquire(data_folder / workers_lock_file_name));
  o.held.emplace(data_folder, std::move(lock));
  return {};
}

void wait_for_data_ownership(const std::filesystem::path& data_folder, Sleeper& sleeper) {
  while (!hold_data_ownership(data_folder)) sleeper.sleep_for(ownership_retry);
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
    auto thread = spawn_named(worker.name, [&app, body = worker.body, folder = *folder] {
      wait_for_data_ownership(folder, real_sleeper());
      body(app, folder);
    });
    if (!thread) return fail(system_description(thread.error()));
    thread->detach();
  }

  auto folder = platform::data_folder();
  settings::Launcher launcher =
      folder ? settings::load_launcher_settings(*folder) : settings::default_launcher_settings();

  if (launcher.intro && table.splash) {
    // The splash shows "main" during its animation.
    auto thread =
        spawn_named("zelk-splash", [&app, splash = table.splash, sounds = launcher.sounds] { splash(app, sounds); });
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
