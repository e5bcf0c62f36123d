#include "update/replace.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "base/errors.hpp"
#include "base/files.hpp"
#include "platform/spawn.hpp"
#include "update/leftovers.hpp"

namespace zelk::update {

namespace {

// Keeps the running program under the set-aside name as a second link to the
// same file: its path is never empty. `aside` was chosen free, so whatever has
// come there since gives way, as a rename over it would make it; a link at that
// name is never followed.
Status keep_old_program(const fs::path& exe, const fs::path& aside, mode_t mode) {
  if (::link(exe.c_str(), aside.c_str()) == 0) return {};
  int e = errno;
  if (e == EEXIST) {
    if (::unlink(aside.c_str()) == 0 && ::link(exe.c_str(), aside.c_str()) == 0) return {};
    e = errno;
  }
  // A file system without hard links, or a file the system lets us read but not
  // link: a copy keeps the old program just as well.
  if (e == EPERM || e == EOPNOTSUPP || e == EMLINK || e == ENOSYS) return files::copy_file_atomic(exe, aside, mode);
  return fail(os_error_text(e));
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
  const mode_t mode = running.st_mode & 07777;

  // The new program is whole on the disk under a temporary name before the old
  // one is linked aside, and takes the path in one rename: a kill or a power cut
  // at any moment leaves the old or the new program there, never none or half.
  bool kept = false;
  std::optional<std::string> keep_failure;
  auto keep = [&]() -> Status {
    if (Status k = keep_old_program(exe, aside, mode); !k) {
      keep_failure = "renommage de " + files::path_text(exe) + " : " + k.error();
      return fail(*keep_failure);
    }
    kept = true;
    return {};
  };
  if (Status placed = files::copy_file_atomic(new_exe, exe, mode, keep); !placed) {
    if (keep_failure) return fail(*keep_failure);
    // The old program never left its path; only its second name goes.
    if (kept) ::unlink(aside.c_str());
    return fail("copie de la nouvelle version : " + placed.error());
  }

  if (auto started = platform::spawn_detached({exe.string()}, program_folder(exe)); !started)
    return fail("démarrage de la nouvelle version : " + started.error());
  return {};
}

void quit_watchdog(Sleeper& sleeper) {
  sleeper.sleep_for(std::chrono::seconds(3));
  ::_exit(0);
}

}  // namespace zelk::update
