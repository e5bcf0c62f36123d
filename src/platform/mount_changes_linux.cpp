#include "platform/mount_changes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zelk::platform {

// The kernel flags /proc/self/mountinfo (POLLPRI | POLLERR) at each change of the
// mount table until the file is read again from its start.
MountChanges::MountChanges() : fd_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}

std::uint64_t MountChanges::generation() {
  if (!fd_) return ++generation_;
  pollfd p{fd_.get(), POLLPRI, 0};
  int n;
  do {
    n = ::poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return ++generation_;
  if (n > 0 && (p.revents & (POLLPRI | POLLERR))) {
    ++generation_;
    // Reading the whole table again clears the flag.
    char buffer[8192];
    ::lseek(fd_.get(), 0, SEEK_SET);
    while (::read(fd_.get(), buffer, sizeof buffer) > 0) {
    }
  }
  return generation_;
}

}  // namespace zelk::platform
