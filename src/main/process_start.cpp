/*
 * Does the work that comes before the window: clears update leftovers, corrects the version in the
 * uninstall entry, starts the shortcut thread and tidies the data folder. Control enters at
 * run_start_chores, and a step that needs a thread gives back its handle, or nothing when it has
 * no work. Shortcut threads are also counted in a shared record under its mutex, so
 * finish_shortcut_chores can wait for them after their handles are dropped. Both stop_start and
 * the normal end of main go through that wait.
 */
#include "main/process_start.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "base/clock.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "base/version.hpp"
#include "library/covers.hpp"
#include "library/library_file.hpp"
#include "main/shortcut.hpp"
#include "platform/folders.hpp"
#include "update/leftovers.hpp"

namespace zelk::app {

namespace {

// A stop: the message on the standard error stream, exit code 101.
[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers and need not flush streams, hence the flush just
  // before it.
  std::_Exit(101);
}

// The shortcut threads not yet ended; never destroyed, so a thread ending
// during the exit still finds it.
struct ShortcutsRunning {
  std::mutex mutex;
  std::condition_variable ended;
  // Read and changed only with the mutex held; zero means no shortcut thread is pending.
  int count = 0;
};
ShortcutsRunning& shortcuts_running() {
  static auto* running = new ShortcutsRunning;
  return *running;
}

ThreadHandle must_spawn(std::function<void()> body) {
  auto t = spawn_thread("", default_stack_size, std::move(body));
  if (!t) stop(t.error());
  return std::move(*t);
}

std::optional<fs::path> exe_path() {
  auto exe = platform::current_exe();
  if (!exe) return std::nullopt;
  return *exe;
}

}  // namespace

std::optional<std::string> read_uninstall_value(platform::Registry& registry, std::string_view name) {
  return registry.get_sz(uninstall_key, name, uninstall_buffer_units);
}

std::optional<std::string> read_uninstall_value(std::string_view name) {
  return read_uninstall_value(platform::user_registry(), name);
}

bool install_folder_matches(std::string_view folder, std::string_view install_location) {
  // For example, "C:\Zelk" matches "c:\zelk" but not "C:\Zelk\", which is one byte longer.
  return text::ascii_iequals(folder, install_location);
}

bool keep_uninstall_version(platform::Registry& registry, const std::optional<fs::path>& exe) {
  if (!exe || !exe->has_parent_path()) return false;
  const std::string folder = files::path_text(exe->parent_path());
  auto location = read_uninstall_value(registry, "InstallLocation");
  if (!location || !install_folder_matches(folder, *location)) return false;
  auto version = read_uninstall_value(registry, "DisplayVersion");
  // A missing DisplayVersion also leads to the write. The comparison is of exact text, so "1.2"
  // and "1.2.0" count as different.
  if (version && *version == program_version) return false;
  (void)registry.set_sz(uninstall_key, "DisplayVersion", program_version);
  return true;
}

std::optional<ThreadHandle> start_leftovers_cleanup(const std::optional<fs::path>& exe) {
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  fs::path folder = exe->parent_path();
  std::string prefix = files::path_text(update::old_exe_path(*exe).filename());
  if (update::leftover_files(folder, prefix).empty()) return std::nullopt;
  return must_spawn([prefix = std::move(prefix), folder = std::move(folder)] {
    update::leftovers_thread(prefix, folder, real_sleeper());
  });
}

std::optional<ThreadHandle> start_shortcut_chore() {
  auto folder = platform::data_folder();
  if (!folder) return std::nullopt;
  std::error_code ec;
  fs::create_directories(*folder, ec);
  fs::path marker = *folder / shortcut_marker_name;
  // Counted before the thread exists, so that a stop right after this call
  // still waits for it.
  auto& running = shortcuts_running();
  {
    std::lock_guard lock(running.mutex);
    ++running.count;
  }
  // A failed spawn must end in the plain stop, as must_spawn does, and not in stop_start: the
  // count already includes this thread, which would never lower it, so a wait for zero would not
  // end.
  return must_spawn([marker = std::move(marker)] {
    shortcut_thread(marker);
    auto& r = shortcuts_running();
    std::lock_guard lock(r.mutex);
    --r.count;
    r.ended.notify_all();
  });
}

void finish_shortcut_chores() {
  auto& running = shortcuts_running();
  std::unique_lock lock(running.mutex);
  // The wait gives up the mutex while it sleeps, so that an ending thread can lower the count.
  // With no thread pending it returns at once.
  running.ended.wait(lock, [&] { return running.count == 0; });
}

void stop_start(const std::string& message) {
  finish_shortcut_chores();
  stop(message);
}

void tidy_data_folder(const fs::path& data_folder) {
  // Deep enough for the icon folders of each game's achievements.
  constexpr int depth = 4;
  (void)files::remove_stale_temp_files(data_folder, depth);
  // Taken after the temporary files are dealt with and held to the end of the function, so a busy
  // library delays only the cover removal.
  library::LibraryLock lock;
  (void)library::remove_unnamed_covers(lock, data_folder);
}

std::optional<ThreadHandle> start_data_tidy() {
  auto folder = platform::data_folder();
  if (!folder) return std::nullopt;
  return must_spawn([folder = *folder] { tidy_data_folder(folder); });
}

void StartChores::join() {
  if (leftovers) leftovers->join();
  if (shortcut) shortcut->join();
  if (tidy) tidy->join();
}

StartChores run_start_chores() {
  StartChores chores;
  chores.leftovers = start_leftovers_cleanup(exe_path());
  (void)keep_uninstall_version(platform::user_registry(), exe_path());
  chores.shortcut = start_shortcut_chore();
  chores.tidy = start_data_tidy();
  return chores;
}

}  // namespace zelk::app
