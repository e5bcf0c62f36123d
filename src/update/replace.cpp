#include "update/replace.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "base/errors.hpp"
#include "base/files.hpp"
#include "update/leftovers.hpp"

extern char** environ;

namespace zelk::update {

namespace {

// Copies `from` to a temporary file beside `to` with `mode`, flushed to the disk,
// then renames it over `to`: `to` never holds half a program.
Status copy_into_place(const fs::path& from, const fs::path& to, mode_t mode) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(last_os_error_text());
  const fs::path temp = to.parent_path() / ("." + to.filename().string() + ".new");
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return fail(os_error_text(e));
  }
  auto give_up = [&](int e) -> Status {
    ::close(in);
    ::close(out);
    ::unlink(temp.c_str());
    return fail(os_error_text(e));
  };
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return give_up(errno);
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return give_up(errno);
      }
      done += w;
    }
  }
  // A plain copy would not be executable: the restart would fail and nothing
  // would bring the old program back.
  if (::fchmod(out, mode) != 0) return give_up(errno);
  if (::fsync(out) != 0) return give_up(errno);
  ::close(in);
  if (::close(out) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return fail(os_error_text(e));
  }
  if (::rename(temp.c_str(), to.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return fail(os_error_text(e));
  }
  return {};
}

// The new program with no arguments, our environment and standard streams, in
// `folder`; no other descriptor of ours reaches it. Not waited for.
Status start_program(const fs::path& exe, const fs::path& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return fail(os_error_text(rc));
  if (int rc = posix_spawnattr_init(&attr); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return fail(os_error_text(rc));
  }
  int rc = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none;
  sigemptyset(&none);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  const std::string path = exe.string();
  std::vector<char*> argv{const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(os_error_text(rc));
  return {};
}

}  // namespace

Result<fs::path> running_executable() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(os_error_text(ec.value()));
  // The kernel marks a file that is gone from its path; replacing it would
  // replace nothing of ours.
  if (p.string().ends_with(" (deleted)")) return fail(os_error_text(ENOENT));
  return p;
}

fs::path aside_candidate(const fs::path& exe, int index) {
  fs::path first = old_exe_path(exe);
  if (index == 0) return first;
  return first.replace_extension("old" + std::to_string(index));
}

Status replace_executable_at(const fs::path& exe, const fs::path& new_exe) {
  ::unlink(aside_candidate(exe, 0).c_str());

  fs::path aside;
  for (int i = 0; i < aside_candidates && aside.empty(); ++i) {
    const fs::path c = aside_candidate(exe, i);
    struct stat st {};
    if (::stat(c.c_str(), &st) != 0) aside = c;
  }
  if (aside.empty()) return fail("trop d'anciennes versions de Zelk encore ouvertes : ferme-les puis recommence");

  struct stat running {};
  if (::stat(exe.c_str(), &running) != 0)
    return fail("renommage de " + files::path_text(exe) + " : " + last_os_error_text());
  if (::rename(exe.c_str(), aside.c_str()) != 0)
    return fail("renommage de " + files::path_text(exe) + " : " + last_os_error_text());

  if (auto copied = copy_into_place(new_exe, exe, running.st_mode & 07777); !copied) {
    ::rename(aside.c_str(), exe.c_str());
    return fail("copie de la nouvelle version : " + copied.error());
  }

  if (auto started = start_program(exe, program_folder(exe)); !started)
    return fail("démarrage de la nouvelle version : " + started.error());
  return {};
}

void quit_watchdog(Sleeper& sleeper) {
  sleeper.sleep_for(std::chrono::seconds(3));
  ::_exit(0);
}

}  // namespace zelk::update
