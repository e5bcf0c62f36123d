#include "platform/local_socket.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/errors.hpp"

namespace zelk::platform {
namespace {

timeval to_timeval(std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  return tv;
}

}  // namespace

Result<std::size_t> LocalSocket::write_some(const char* data, std::size_t size) {
  for (;;) {
    // MSG_NOSIGNAL: a peer gone away is an error here, not a SIGPIPE for the app.
    ssize_t n = ::send(fd_.get(), data, size, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    return fail(os_error_text(errno));
  }
}

Result<std::size_t> LocalSocket::read_some(char* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::recv(fd_.get(), data, size, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    return fail(os_error_text(errno));
  }
}

Result<LocalSocket> connect_local_socket(const std::filesystem::path& path, std::chrono::milliseconds io_limit) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof(address.sun_path)) return fail(os_error_text(ENAMETOOLONG));
  std::memcpy(address.sun_path, text.data(), text.size());

  // Close-on-exec: games started meanwhile inherit nothing.
  LocalSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.is_open()) return fail(os_error_text(errno));
  const timeval tv = to_timeval(io_limit);
  // A peer that stops answering must not hold the caller's thread for ever.
  if (::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
      ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
    return fail(os_error_text(errno));
  for (;;) {
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    if (errno == EINTR) continue;
    return fail(os_error_text(errno));
  }
  // A socket in a shared folder such as /tmp may belong to someone else.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(socket.fd(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return fail(os_error_text(errno));
  if (peer.uid != ::geteuid()) return fail(os_error_text(EACCES));
  return socket;
}

std::filesystem::path runtime_socket_folder() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "/tmp";
}

}  // namespace zelk::platform
