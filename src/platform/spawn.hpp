#pragma once
// Starting programs as children of the launcher: posix_spawn with an argument
// vector (never a shell), a working folder, and a pidfd per child. Every child is
// reaped as soon as it ends: a reaper thread ("zelk-reaper") holds a pidfd of each
// and collects its status, whether its ChildProcess is still kept or dropped.
// Where no pidfd can be had, a thread of its own waits for the child by its pid.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace zelk::platform {

enum class ChildState { running, ended, unknown };

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(int pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
  // A child watched by its pid: `exited` is set once it has been collected. With
  // no thread to collect it (`waiter` false), poll() collects it itself.
  ChildProcess(int pid, std::shared_ptr<std::atomic<bool>> exited, bool waiter)
      : pid_(pid), exited_(std::move(exited)), waiter_(waiter) {}
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Does not end the program.
  ~ChildProcess();

  int pid() const { return pid_; }
  bool valid() const { return pidfd_ || exited_ != nullptr; }

  // Looks without waiting. Ended once the program has exited (its status
  // collected here or by the reaper); unknown when its state cannot be had.
  ChildState poll();

 private:
  int pid_ = -1;
  UniqueFd pidfd_;
  bool reaped_ = false;
  std::shared_ptr<std::atomic<bool>> exited_;
  bool waiter_ = false;
};

// Starts `argv` (argv[0] the program's path; no PATH search) in `working_folder`
// (the launcher's own when empty) with the launcher's environment, an empty signal
// mask and default signal actions, in a process group of its own (a terminal's
// Ctrl-C or hang-up is the launcher's alone), with stdin from /dev/null and its
// stdout and stderr on the launcher's stderr (our stdout may be a command's
// reply). The error is the system's text, " (os error N)"; a started program is
// never reported as a failure.
Result<ChildProcess> spawn_program(const std::vector<std::string>& argv, const std::filesystem::path& working_folder);

// Starts `argv` (as spawn_program reads it) in `working_folder` and lets it go:
// neither watched nor collected, for a program that outlives us (the new version
// after an update). It has the launcher's environment, standard streams and
// process group, an empty signal mask, and no other descriptor of ours. Errors as
// spawn_program's.
Status spawn_detached(const std::vector<std::string>& argv, const std::filesystem::path& working_folder);

// The first executable file named `name` in the folders of PATH, as an absolute
// path, or nothing.
std::filesystem::path find_in_path(const std::string& name);

// Whether the file starts with "MZ" (a Windows program).
bool is_windows_program(const std::filesystem::path& path);

// Whether the file starts as a Linux program does: an ELF header or a script's "#!".
bool is_native_program(const std::filesystem::path& path);

// Whether an interpreter may be what runs this file: not a Linux or Windows
// program, and not empty. A file that cannot be read may be.
bool may_be_script(const std::filesystem::path& path);

// How many children the reaper still waits for (for tests).
std::size_t reaper_pending();

}  // namespace zelk::platform
