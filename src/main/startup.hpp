#pragma once
// The set-up hook: starts the named background threads and shows the window
// "main" when the splash does not.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/app.hpp"
#include "base/clock.hpp"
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
  // "zelk-playtime", "zelk-account". Each needs the data folder, and runs its
  // body only once this process owns it (wait_for_data_ownership).
  std::vector<Worker> workers;
  // "zelk-splash", started only when the setting intro is on; given `sounds`.
  std::function<void(AppHandle& app, bool sounds)> splash;
};

inline constexpr const char* workers_lock_file_name = "zelk-workers.lock";

// Every worker of the table keeps stored data of the data folder (play time,
// achievement lists, unlocks, presence), so only one process at a time may run
// them: two would count play time twice and announce every unlock twice. Blocks
// until this process holds the advisory lock "zelk-workers.lock" of the data
// folder, and then holds it until the process ends, when the system releases it
// for the next instance (an app started beside this one, or the restart after an
// update, which overlaps the old process by a few seconds). At once when this
// process holds it already. The error is the system's text (the folder cannot
// hold the lock file).
Status hold_data_ownership(const std::filesystem::path& data_folder);

// hold_data_ownership, tried again every 5 seconds while the lock file cannot be
// made. Each worker thread runs it before its body, never the hook itself: the
// window and the commands come up at once, the threads take over when the owner
// ends.
void wait_for_data_ownership(const std::filesystem::path& data_folder, Sleeper& sleeper);

// The program's own table.
WorkerTable program_workers();

// Starts what `table` holds, in order; shows "main" itself when intro is off or
// there is no splash. Fails with the thread facility's text when a thread cannot
// be started, or when "main" cannot be shown.
Status start_workers_with(AppHandle& app, const WorkerTable& table);

// The hook the shell runs: start_workers_with(app, program_workers()).
Status start_workers(AppHandle& app);

}  // namespace zelk::app
