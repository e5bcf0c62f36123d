#pragma once
// A TCP listener on 127.0.0.1 for a local peer such as the user's browser, and
// the connections it takes. Descriptors are close-on-exec: a program started
// meanwhile must not inherit the port.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace zelk::platform {

class LoopbackConnection {
 public:
  explicit LoopbackConnection(UniqueFd fd) : fd_(std::move(fd)) {}

  // Blocking sends and receives, none of which may take longer than `limit`.
  bool set_io_limit(std::chrono::seconds limit);

  enum class Received { bytes, nothing_yet, ended };
  // Waits at most `wait` for bytes and appends up to `chunk` of them: nothing_yet
  // when none came in time (or a signal cut the wait short), ended when the peer
  // closed or the connection failed.
  Received receive(std::string& into, std::chrono::milliseconds wait, std::size_t chunk);

  // Whole or not at all; a peer that went away raises no SIGPIPE.
  void send_all(std::string_view bytes);

 private:
  UniqueFd fd_;
};

class LoopbackListener {
 public:
  // Listens on 127.0.0.1 at `port`, 0 for one the system picks. The error is
  // the system's text, " (os error N)".
  static Result<LoopbackListener> open(std::uint16_t port = 0);

  std::uint16_t port() const { return port_; }

  // A connection that waits to be taken, without waiting for one: nothing when
  // none waits. The error is a fault of the listener itself.
  Result<std::optional<LoopbackConnection>> accept();

 private:
  LoopbackListener(UniqueFd fd, std::uint16_t port) : fd_(std::move(fd)), port_(port) {}
  UniqueFd fd_;
  std::uint16_t port_ = 0;
};

}  // namespace zelk::platform
