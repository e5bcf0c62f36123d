#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/errors.hpp"

namespace zelk::platform {

namespace {

// The descriptor holding the lock; none with errno set otherwise (EWOULDBLOCK:
// taken, when not waiting).
UniqueFd open_locked(const std::filesystem::path& path, bool wait) {
  // O_CLOEXEC: a game we start must not carry the lock past our own end.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd) return fd;
  for (;;) {
    if (::flock(fd.get(), wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) return fd;
    const int e = errno;
    if (e == EINTR) continue;
    fd.reset();
    errno = e;
    return fd;
  }
}

}  // namespace

Result<FileLock> FileLock::acquire(const std::filesystem::path& path) {
  UniqueFd fd = open_locked(path, true);
  if (!fd) return fail(last_os_error_text());
  return FileLock(std::move(fd));
}

Result<std::optional<FileLock>> FileLock::try_acquire(const std::filesystem::path& path) {
  UniqueFd fd = open_locked(path, false);
  if (fd) return std::optional<FileLock>(FileLock(std::move(fd)));
  if (errno == EWOULDBLOCK) return std::optional<FileLock>{};
  return fail(last_os_error_text());
}

}  // namespace zelk::platform
