#pragma once
// Change hints for one folder, so that a loop that runs every second can skip the
// metadata of files that nothing touched. A hint can only say "maybe changed" too
// often, never too rarely: whenever the watch cannot be kept (no kernel support,
// no folder, lost events) every call says the folder may have changed.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/unique_fd.hpp"

namespace zelk::platform {

class FolderWatch {
 public:
  FolderWatch() = default;
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Watches this folder from now on (an empty path watches nothing). The next
  // take_changes says "changed", since nothing is known of the time before. The
  // same path again keeps the watch only while it still names the watched folder:
  // no event tells of a link in the path pointed elsewhere or a parent renamed.
  void watch(const std::filesystem::path& folder);

  // Whether an entry of the folder may have been created, written, renamed, removed
  // or had its times changed since the last call. Takes the pending events, so
  // check before looking at the files: a change made while they are read shows at
  // the next call.
  bool take_changes();

  // Whether the kernel tells of every change made in the folder: it is watched now
  // and lies on a local file system. A network or FUSE file system tells only of
  // the changes made through this machine's kernel, not of another machine's.
  bool reports_all_changes() const { return wd_ >= 0 && local_; }

  const std::filesystem::path& folder() const { return folder_; }

  // What becomes readable when the kernel tells of a change, for a loop that would
  // rather wake than look again; -1 while the folder is not watched (every
  // take_changes then says "changed", and nothing wakes the loop).
  int descriptor() const { return wd_ >= 0 ? fd_.get() : -1; }

 private:
  void arm();
  void disarm();

  std::filesystem::path folder_;
  UniqueFd fd_;
  int wd_ = -1;
  // The folder the watch was put on, as the path named it then.
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  bool unseen_ = true;
  bool local_ = false;
};

// Waits until one of the watches' descriptors is readable (true) or the time has
// passed (false). It only waits: the news stays for take_changes. With no
// descriptor it sleeps the whole time.
bool wait_for_changes(std::span<const int> descriptors, std::chrono::milliseconds timeout);

}  // namespace zelk::platform
