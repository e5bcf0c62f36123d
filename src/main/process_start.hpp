#pragma once
// The chores of the process start, before any window exists: update leftovers,
// the uninstall entry's version, the data folder and the shortcut. Every failure
// in them is silent; only a thread that cannot start stops the process.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/threads.hpp"
#include "platform/registry.hpp"

namespace zelk::app {

namespace fs = std::filesystem;

inline constexpr std::string_view uninstall_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelk";
inline constexpr std::size_t uninstall_buffer_units = 1024;

// One REG_SZ value of the uninstall entry; nothing when the key or value is
// missing, of another type, or longer than 1,024 UTF-16 units with its end.
std::optional<std::string> read_uninstall_value(platform::Registry& registry, std::string_view name);
std::optional<std::string> read_uninstall_value(std::string_view name);

// Same length in bytes, equal after folding ASCII A-Z only.
bool install_folder_matches(std::string_view folder, std::string_view install_location);

// When the entry's InstallLocation names the executable's folder and its
// DisplayVersion is not exactly the program version, writes it as REG_SZ.
// True when it wrote (the write's own result is not looked at).
bool keep_uninstall_version(platform::Registry& registry, const std::optional<fs::path>& exe);

// Starts the leftovers thread when the executable's folder holds leftovers;
// nothing otherwise. A thread that cannot start stops the process.
std::optional<ThreadHandle> start_leftovers_cleanup(const std::optional<fs::path>& exe);

// Creates the data folder (a failure is ignored) and starts the shortcut thread;
// nothing when the data folder is unknown.
std::optional<ThreadHandle> start_shortcut_chore();

// Waits until every shortcut thread started so far has ended. A process that
// stops early calls it first, so that no half-written entry or temporary file
// is left in the applications folder.
void finish_shortcut_chores();

// A stop of the start: finishes the shortcut chores, reports `message` on the
// standard error stream and ends the process with exit code 101.
[[noreturn]] void stop_start(const std::string& message);

// What earlier runs left in the data folder: the atomic writer's temporary files
// whose process no longer runs (from a writer killed mid-save), and covers that no
// game names (under the library lock). Failures are ignored.
void tidy_data_folder(const fs::path& data_folder);

// Starts tidy_data_folder on a thread of its own (it may wait for the library
// lock); nothing when the data folder is unknown.
std::optional<ThreadHandle> start_data_tidy();

// The detached-to-be threads of the chores. Dropping the handles detaches them
// (the windowed start does); a start without a window joins them before it ends.
struct StartChores {
  std::optional<ThreadHandle> leftovers;
  std::optional<ThreadHandle> shortcut;
  std::optional<ThreadHandle> tidy;
  void join();
};

// Steps 1 to 3 of the start, in order, then the tidy of the data folder.
StartChores run_start_chores();

}  // namespace zelk::app
