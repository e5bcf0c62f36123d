#include "platform/spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "base/errors.hpp"
#include "base/files.hpp"
#include "base/threads.hpp"
#include "platform/engine_memory.hpp"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace zelk::platform {
namespace {

// Collects the status of children nobody watches any more, so that none is left
// a zombie. The thread sleeps in poll() on the pidfds and an eventfd for new ones.
class Reaper {
 public:
  // False when the reaper cannot run (no eventfd, no thread): the caller then
  // watches the child another way.
  bool adopt(UniqueFd pidfd) {
    {
      std::lock_guard lock(mutex_);
      if (!started_ && !start()) return false;
      pending_.push_back(std::move(pidfd));
    }
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
    return true;
  }

  std::size_t pending() {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

 private:
  bool start() {
    if (!wake_) wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_) return false;
    auto t = spawn_named("zelk-reaper", [this] { run(); });
    if (!t) return false;
    t->detach();
    started_ = true;
    return true;
  }

  void run() {
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      fds.push_back(pollfd{wake_.get(), POLLIN, 0});
      {
        std::lock_guard lock(mutex_);
        for (const UniqueFd& fd : pending_) fds.push_back(pollfd{fd.get(), POLLIN, 0});
      }
      int n = ::poll(fds.data(), fds.size(), -1);
      if (n < 0) continue;
      if (fds[0].revents) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t r = ::read(wake_.get(), &count, sizeof count);
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        siginfo_t info{};
        int r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fds[i].fd), &info, WEXITED | WNOHANG);
        bool done = (r == 0 && info.si_pid != 0) || (r < 0 && errno == ECHILD);
        if (!done && !(fds[i].revents & (POLLERR | POLLNVAL))) continue;
        std::lock_guard lock(mutex_);
        std::erase_if(pending_, [&](const UniqueFd& fd) { return fd.get() == fds[i].fd; });
      }
    }
  }

  std::mutex mutex_;
  std::vector<UniqueFd> pending_;
  bool started_ = false;
  UniqueFd wake_;
};

Reaper& reaper() {
  static auto* r = new Reaper;
  return *r;
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      reaped_(other.reaped_),
      exited_(std::move(other.exited_)),
      waiter_(other.waiter_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    reaped_ = other.reaped_;
    exited_ = std::move(other.exited_);
    waiter_ = other.waiter_;
  }
  return *this;
}

// The reaper holds its own pidfd of the child, or a thread waits for its pid, and
// collects it when it ends.
ChildProcess::~ChildProcess() = default;

ChildState ChildProcess::poll() {
  if (!pidfd_ && exited_) {
    if (exited_->load()) return ChildState::ended;
    if (waiter_) return ChildState::running;
    // Nobody else collects it, so the pid cannot be another process's yet.
    int status;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return ChildState::running;
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
      exited_->store(true);
      return ChildState::ended;
    }
    return ChildState::unknown;
  }
  if (!pidfd_) return ChildState::unknown;
  if (reaped_) return ChildState::ended;
  siginfo_t info{};
  int r = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG);
  // ECHILD: the reaper has collected it already, so it has ended.
  if (r != 0 && errno == ECHILD) {
    reaped_ = true;
    return ChildState::ended;
  }
  if (r != 0) return ChildState::unknown;
  if (info.si_pid == 0) return ChildState::running;
  reaped_ = true;
  return ChildState::ended;
}

namespace {

// The argument vector (or environment) as exec takes it, ended by a null pointer.
std::vector<char*> exec_arguments(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

}  // namespace

Status spawn_detached(const std::vector<std::string>& argv, const std::filesystem::path& working_folder) {
  if (argv.empty()) return fail(os_error_text(EINVAL));
  std::vector<char*> args = exec_arguments(argv);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return fail(os_error_text(rc));
  if (int rc = posix_spawnattr_init(&attr); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return fail(os_error_text(rc));
  }
  int rc = 0;
  if (!working_folder.empty()) rc = posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  // A program that stays after us must not hold our sockets, locks or pipes open.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none;
  sigemptyset(&none);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  const std::vector<std::string> environment = program_environment();
  std::vector<char*> env = exec_arguments(environment);
  pid_t pid = -1;
  if (rc == 0) rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(os_error_text(rc));
  return {};
}

Result<ChildProcess> spawn_program(const std::vector<std::string>& argv, const std::filesystem::path& working_folder) {
  if (argv.empty()) return fail(os_error_text(EINVAL));
  std::vector<char*> args = exec_arguments(argv);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  // A game reads no terminal: a shell's job control would stop it for that.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Our stdout may be a command's reply (zelkctl), which a game must never write
  // into; its messages go where ours do, to the terminal or the session's log.
  if (::fcntl(STDERR_FILENO, F_GETFD) != -1) {
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }

  // The launcher's threads may block or ignore signals (SIGPIPE); a game must not
  // inherit that.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // A group of its own: Ctrl-C in the terminal Zelk runs in must not end the game.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  pid_t pid = -1;
  const std::vector<std::string> environment = program_environment();
  std::vector<char*> env = exec_arguments(environment);
  int e = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (e != 0) return fail(os_error_text(e));

  // The pid stays ours until we collect it, so opening it now is race-free.
  // Called directly: the C library of this release declares it without C linkage.
  UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  // Every child is collected as soon as it ends, whether or not anyone asks its
  // record: a child left a zombie keeps its /proc entry and would look running.
  // The reaper gets a pidfd of its own for that.
  UniqueFd watched(fd ? ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0) : -1);
  if (watched && reaper().adopt(std::move(watched))) {
    ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
    return ChildProcess(pid, std::move(fd));
  }
  fd.reset();
  // The program runs all the same (no pidfd: out of descriptors, an old kernel):
  // a thread waits for it by its pid, which stays this child's until collected.
  auto exited = std::make_shared<std::atomic<bool>>(false);
  auto t = spawn_named("zelk-reaper", [pid, exited] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exited->store(true);
  });
  if (!t) return ChildProcess(pid, std::move(exited), false);
  t->detach();
  return ChildProcess(pid, std::move(exited), true);
}

std::filesystem::path find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path || name.empty() || name.find('/') != std::string::npos) return {};
  std::string_view rest(path);
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        // A relative folder of PATH names a place under our folder; the program
        // starts in the game's, where the same name could be another file.
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(candidate, ec);
        if (!ec) return absolute;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

namespace {

// The first bytes of a regular file, fewer when it is shorter; none for anything else.
std::optional<std::string> file_head(const std::filesystem::path& path, std::size_t size) {
  auto file = files::open_regular_file(path, files::Links::follow);
  if (!file) return std::nullopt;
  std::string head(size, '\0');
  ssize_t n;
  do {
    n = ::read(file->fd(), head.data(), size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::nullopt;
  head.resize(static_cast<std::size_t>(n));
  return head;
}

}  // namespace

bool is_windows_program(const std::filesystem::path& path) {
  auto head = file_head(path, 2);
  return head && *head == "MZ";
}

bool is_native_program(const std::filesystem::path& path) {
  auto head = file_head(path, 4);
  return head && (head->starts_with("\x7f"
                                    "ELF") ||
                  head->starts_with("#!"));
}

bool may_be_script(const std::filesystem::path& path) {
  auto head = file_head(path, 4);
  if (!head) return true;
  return !head->empty() &&
         !head->starts_with(
             "\x7f"
             "ELF") &&
         !head->starts_with("MZ");
}

std::size_t reaper_pending() { return reaper().pending(); }

}  // namespace zelk::platform
