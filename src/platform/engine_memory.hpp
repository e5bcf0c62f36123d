#pragma once
// The web engine's processes inherit the launcher's environment, and with it
// the C library's tunables. Its allocator raises the size above which it hands
// freed blocks back to the system each time it frees a large one, so that after
// a few screens of covers and tiles it keeps tens of MiB of freed blocks for
// good. A fixed threshold of 1 MiB gives those back as they are freed, and
// leaves the engine's many small blocks as they were.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using GAppLaunchContext = struct _GAppLaunchContext;

namespace zelk::platform {

inline constexpr std::string_view kEngineTunable = "glibc.malloc.mmap_threshold=1048576";

// GLIBC_TUNABLES for the engine's processes from the user's value (none when
// unset): the user's value with the threshold added, unless it sets one itself.
std::string engine_tunables(const std::optional<std::string_view>& user);

// Sets it in the launcher's environment for the engine's processes to inherit,
// before the first is started (the launcher's own allocator read its tunables
// when it started). Later calls do nothing.
void tune_engine_processes();

// The environment of a program the launcher starts (a game, the browser, its
// new version): the launcher's own, with GLIBC_TUNABLES as the user had it.
std::vector<std::string> program_environment();

// A launch context for a handler the desktop starts (the browser, the file
// manager) with that same environment; the caller unrefs it.
GAppLaunchContext* program_launch_context();

// The same on given inputs: `environment` as `environ` holds it, and the user's
// value when `tune_engine_processes` changed it (`tuned`).
std::vector<std::string> program_environment(const char* const* environment, bool tuned,
                                             const std::optional<std::string>& user);

}  // namespace zelk::platform
