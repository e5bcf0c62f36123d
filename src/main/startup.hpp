#pragma once
// The set-up hook: starts the named background threads and shows the window
// "main" when the splash does not.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/app.hpp"
#include "base/result.hpp"

namespace zelk::app {

// One long-lived thread started by the hook; a worker whose body is empty has
// not landed yet and is skipped.
struct Worker {
  std::string name;
  std::function<void(AppHandle& app, std::filesystem::path data_folder)> body;
};

struct WorkerTable {
  // In start order: "zelk-discord", "zelk-achievements", "zelk-steam",
  // "zelk-playtime", "zelk-account". Each needs the data folder.
  std::vector<Worker> workers;
  // "zelk-splash", started only when the setting intro is on; given `sounds`.
  std::function<void(AppHandle& app, bool sounds)> splash;
};

// The program's own table.
WorkerTable program_workers();

// Starts what `table` holds, in order; shows "main" itself when intro is off or
// there is no splash. Fails with the thread facility's text when a thread cannot
// be started, or when "main" cannot be shown.
Status start_workers_with(AppHandle& app, const WorkerTable& table);

// The hook the shell runs: start_workers_with(app, program_workers()).
Status start_workers(AppHandle& app);

}  // namespace zelk::app
