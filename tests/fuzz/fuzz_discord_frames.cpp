// Frames from Discord's local socket, as a peer could send them: any bytes give
// frames and then an error at the end of the stream, never a crash or a payload
// read past its announced length.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "discord/frames.hpp"
#include "platform/local_socket.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  // More than a socket buffer would block the writer before the reader starts.
  const std::size_t sent = size < 65536 ? size : 65536;
  for (std::size_t done = 0; done < sent;) {
    const ssize_t n = ::write(ends[1], data + done, sent - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(ends[1]);
  zelk::platform::LocalSocket peer(ends[0]);
  // Each frame takes at least its 8-byte header; the stream ends in an error.
  for (std::size_t frames = 0;; ++frames) {
    if (frames > sent / 8) std::abort();
    auto frame = zelk::discord::read_frame(peer);
    if (!frame) break;
  }
  return 0;
}
