#pragma once
// The running processes, as the play-time tracker needs them: a cheap list each
// tick, and what program a process runs, asked once in the process's life.
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::platform {

// One process of a snapshot. The three parts together name one process for its
// whole life: a pid handed to a new process comes with another start time, and a
// process that replaces its program (exec) gets another short name.
struct ProcessId {
  std::uint32_t pid = 0;
  std::uint64_t start = 0;  // start time, clock ticks after boot
  std::string name;         // the kernel's short name of the program (at most 15 bytes)
  // Its process group as last read: at first sight and when it replaced its
  // program. Not part of its identity: a process that changes group stays itself.
  std::uint32_t group = 0;

  bool operator==(const ProcessId& o) const { return pid == o.pid && start == o.start && name == o.name; }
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
  // Programs the process runs on another's behalf, as absolute paths, when asked:
  // the script an interpreter was given (sh, python…), the AppImage it was
  // started from (its APPIMAGE).
  std::vector<std::string> stands_for{};
};

// What `describe` is to read beyond the program, each costing reads a process.
struct DescribeAsks {
  bool scripts = false;   // an interpreter's script
  bool appimage = false;  // the AppImage a process comes from
};

class ProcessList {
 public:
  virtual ~ProcessList() = default;
  // Every user-space process now; none when the list cannot be had. A process
  // that ended lately may still be in it for a while: `running` tells.
  virtual std::optional<std::vector<ProcessId>> snapshot() = 0;
  // What the process runs. A process gone meanwhile gives its short name, no path.
  virtual ProcessImage describe(const ProcessId& id, const DescribeAsks& asks) = 0;
  ProcessImage describe(const ProcessId& id) { return describe(id, DescribeAsks{}); }
  // Whether the process of a snapshot still runs now: not once it has ended, even
  // while its parent has not collected it (it then keeps its place in the list).
  // Asked of the few processes that matter, each tick. A list that cannot tell
  // says yes.
  virtual bool running(const ProcessId&) { return true; }
  // The process group of the process now, while it runs (as `running` tells);
  // none once it has ended. A list that cannot tell gives the snapshot's.
  virtual std::optional<std::uint32_t> group_now(const ProcessId& id) { return id.group; }
};

// Whether a program of this file name runs scripts named by its arguments.
bool is_interpreter(std::string_view file_name);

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
