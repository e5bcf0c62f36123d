#pragma once
// An advisory lock (flock) on a file, so that processes sharing a data folder
// take turns. The lock goes with the descriptor: when its holder ends, however it
// ends, the system releases it. The descriptor is never inherited by a started
// program, which would otherwise keep the lock after we are gone.
#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace zelk::platform {

class FileLock {
 public:
  // Waits for the exclusive lock on the file, creating the file (not its folder)
  // when missing. The error is the system's text.
  static Result<FileLock> acquire(const std::filesystem::path& path);
  // As acquire, but gives nothing at once when someone else holds it.
  static Result<std::optional<FileLock>> try_acquire(const std::filesystem::path& path);

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  // Closing the only descriptor of the open file releases the lock.
  UniqueFd fd_;
};

}  // namespace zelk::platform
