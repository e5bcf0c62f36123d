#include "platform/loopback_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include "base/errors.hpp"

namespace zelk::platform {
namespace {

// Linux hands errors of a connection that died before it was taken to accept();
// they say nothing of the listener, so the wait goes on.
bool is_retry_error(int e) {
  return e == EAGAIN || e == EWOULDBLOCK || e == EINTR || e == ECONNABORTED || e == EPROTO || e == ENETDOWN ||
         e == ENOPROTOOPT || e == EHOSTDOWN || e == ENONET || e == EHOSTUNREACH || e == EOPNOTSUPP || e == ENETUNREACH;
}

}  // namespace

bool LoopbackConnection::set_io_limit(std::chrono::seconds limit) {
  const int fd = fd_.get();
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return false;
  timeval tv{static_cast<time_t>(limit.count()), 0};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) < 0) return false;
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

LoopbackConnection::Received LoopbackConnection::receive(std::string& into, std::chrono::milliseconds wait,
                                                         std::size_t chunk) {
  pollfd ready{fd_.get(), POLLIN, 0};
  const int waited = ::poll(&ready, 1, static_cast<int>(wait.count()));
  if (waited < 0 && errno != EINTR) return Received::ended;
  if (waited <= 0) return Received::nothing_yet;
  const std::size_t had = into.size();
  into.resize(had + chunk);
  const ssize_t n = ::recv(fd_.get(), into.data() + had, chunk, MSG_DONTWAIT);
  const int e = errno;
  into.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
  if (n < 0 && (e == EINTR || e == EAGAIN || e == EWOULDBLOCK)) return Received::nothing_yet;
  if (n <= 0) return Received::ended;
  return Received::bytes;
}

void LoopbackConnection::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

Result<LoopbackListener> LoopbackListener::open(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return fail(last_os_error_text());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 || ::listen(fd.get(), 128) < 0)
    return fail(last_os_error_text());
  sockaddr_in bound{};
  socklen_t bound_size = sizeof bound;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &bound_size) < 0) return fail(last_os_error_text());
  return LoopbackListener(std::move(fd), ntohs(bound.sin_port));
}

Result<std::optional<LoopbackConnection>> LoopbackListener::accept() {
  UniqueFd accepted(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (accepted) return std::optional<LoopbackConnection>(LoopbackConnection(std::move(accepted)));
  const int e = errno;
  if (!is_retry_error(e)) return fail(os_error_text(e));
  return std::optional<LoopbackConnection>();
}

}  // namespace zelk::platform
