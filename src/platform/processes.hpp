#pragma once
// The running processes, as the play-time tracker needs them: a cheap list each
// tick, and what program a process runs, asked once in the process's life.
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelk::platform {

// One process of a snapshot. The three parts together name one process for its
// whole life: a pid handed to a new process comes with another start time, and a
// process that replaces its program (exec) gets another short name.
struct ProcessId {
  std::uint32_t pid = 0;
  std::uint64_t start = 0;  // start time, clock ticks after boot
  std::string name;         // the kernel's short name of the program (at most 15 bytes)

  bool operator==(const ProcessId&) const = default;
};

// The program a process runs.
struct ProcessImage {
  // File name of the program ("Game.exe" for a Windows program under Wine).
  std::string file_name;
  // Full path of the program; for a Wine process the Linux path of the Windows
  // program it runs, whether Wine was given it as a Windows path ("Z:\…") or as
  // a Linux one ("wine Game.exe", taken from the process's working folder). None
  // when the process may not be looked into.
  std::optional<std::string> path;
};

class ProcessList {
 public:
  virtual ~ProcessList() = default;
  // Every user-space process now; none when the list cannot be had.
  virtual std::optional<std::vector<ProcessId>> snapshot() = 0;
  // What the process runs. A process gone meanwhile gives its short name, no path.
  virtual ProcessImage describe(const ProcessId& id) = 0;
  // Whether the process of a snapshot still runs now: not once it has ended, even
  // while its parent has not collected it (it then keeps its place in the list).
  // Asked of the few processes that matter, each tick. A list that cannot tell
  // says yes.
  virtual bool running(const ProcessId&) { return true; }
};

// The machine's processes, from /proc.
ProcessList& system_processes();

// For tests of the /proc reader on a copy of its layout.
std::unique_ptr<ProcessList> proc_processes(std::string proc_root);

// Linux path of a Windows path run by Wine ("Z:\home\bob\Game.exe", "C:/x.exe"),
// through the prefix's dosdevices links; none when the drive is not mapped there.
std::optional<std::string> wine_program_path(const std::string& prefix, const std::string& windows_path);

// Whether a command's first argument is a Windows absolute path ("C:\…", "z:/…").
bool is_windows_absolute_path(const std::string& text);

}  // namespace zelk::platform
