#pragma once
// A connected local stream socket, owned: the Linux form of a local client's
// named pipe. Every read and write is bounded in time, and the peer must belong
// to the same user.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace zelk::platform {

class LocalSocket {
 public:
  LocalSocket() = default;
  explicit LocalSocket(int fd) : fd_(fd) {}

  bool is_open() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  void close() { fd_.reset(); }

  // One system write or read. Interrupted calls are repeated inside; a time-out
  // is an error like any other. A read of 0 bytes is the end of the stream.
  Result<std::size_t> write_some(const char* data, std::size_t size);
  Result<std::size_t> read_some(char* data, std::size_t size);

 private:
  UniqueFd fd_;
};

// Connects to the socket at `path`; fails when it does not exist, does not
// answer, the path is longer than a socket address holds, or the peer is
// another user.
Result<LocalSocket> connect_local_socket(const std::filesystem::path& path, std::chrono::milliseconds io_limit);

// The folder where desktop programs put their per-user sockets: the first of
// XDG_RUNTIME_DIR, TMPDIR, TMP and TEMP that is set and not empty, else /tmp.
std::filesystem::path runtime_socket_folder();

}  // namespace zelk::platform
