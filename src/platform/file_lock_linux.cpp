#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/errors.hpp"

namespace zelk::platform {

namespace {

// The descriptor holding the lock; -1 with errno set otherwise (EWOULDBLOCK: taken,
// when not waiting).
int open_locked(const std::filesystem::path& path, bool wait) {
  // O_CLOEXEC: a game we start must not carry the lock past our own end.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return -1;
  for (;;) {
    if (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) return fd;
    const int e = errno;
    if (e == EINTR) continue;
    ::close(fd);
    errno = e;
    return -1;
  }
}

}  // namespace

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  // Closing the only descriptor of the open file releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

Result<FileLock> FileLock::acquire(const std::filesystem::path& path) {
  const int fd = open_locked(path, true);
  if (fd < 0) return fail(last_os_error_text());
  return FileLock(fd);
}

Result<std::optional<FileLock>> FileLock::try_acquire(const std::filesystem::path& path) {
  const int fd = open_locked(path, false);
  if (fd >= 0) return std::optional<FileLock>(FileLock(fd));
  if (errno == EWOULDBLOCK) return std::optional<FileLock>{};
  return fail(last_os_error_text());
}

}  // namespace zelk::platform
