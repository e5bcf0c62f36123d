#pragma once
// The last stage of an install: the running executable is kept under a free
// name, the new one takes its path and is started, and the old process ends.
#include <filesystem>
#include <string>

#include "base/clock.hpp"
#include "base/result.hpp"

namespace zelk::update {

namespace fs = std::filesystem;

inline constexpr int aside_candidates = 20;

// The running executable as the system sees it (/proc/self/exe); a file that has
// been deleted or replaced under the running process is a failure.
Result<fs::path> running_executable();

// Set-aside name `index` (0 to 19) of the executable: "zelk.old", "zelk.old1" …
fs::path aside_candidate(const fs::path& exe, int index);

// Copies `new_exe` beside `exe` (with the mode bits of `exe`), keeps `exe` under
// the first free set-aside name, puts the copy in its place in one rename and
// starts it with no arguments in program_folder(exe). The path always holds the
// old or the new program; a failure before the rename leaves `exe` as it was.
Status replace_executable_at(const fs::path& exe, const fs::path& new_exe);

// Sleeps 3 seconds, then ends the process with exit code 0 at once.
[[noreturn]] void quit_watchdog(Sleeper& sleeper);

}  // namespace zelk::update
