#include "platform/random.hpp"

#include <sys/random.h>

#include <cerrno>

#include "base/errors.hpp"

namespace zelk::platform {

Status fill_random(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t got = 0;
  // A signal may cut a call short, and a large ask may come back in pieces.
  while (got < size) {
    const ssize_t n = ::getrandom(bytes + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(last_os_error_text());
    // Never seen for a non-empty ask; looping on it would never end.
    if (n == 0) return fail(os_error_text(EIO));
    got += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace zelk::platform
