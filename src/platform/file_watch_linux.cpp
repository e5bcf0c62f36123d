#include "platform/file_watch.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <thread>
#include <vector>

namespace zelk::platform {
namespace {

constexpr std::uint32_t watched_events = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose every change goes through this kernel, so that a watch hears
// of it. Any other (network, FUSE, overlay, one not known here) may change unheard.
bool is_local_file_system(std::uint64_t type) {
  switch (type) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0x2FC12FC1:  // zfs
    case 0xCA451A4E:  // bcachefs
    case 0x3153464A:  // jfs
    case 0x52654973:  // reiserfs
    case 0x4D44:      // vfat
    case 0x2011BAB0:  // exfat
    case 0x7366746E:  // ntfs3
      return true;
    default:
      return false;
  }
}

}  // namespace

void FolderWatch::watch(const std::filesystem::path& folder) {
  if (folder == folder_ && wd_ >= 0) {
    struct stat st {};
    if (::stat(folder_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) return;
  }
  disarm();
  folder_ = folder;
  unseen_ = true;
  arm();
}

void FolderWatch::disarm() {
  if (fd_ && wd_ >= 0) ::inotify_rm_watch(fd_.get(), wd_);
  wd_ = -1;
}

void FolderWatch::arm() {
  if (folder_.empty()) return;
  if (!fd_) fd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd_) return;
  // Looked at before the watch is put: should the folder be replaced in between,
  // the next watch() sees another folder and starts over, never the reverse.
  struct stat st {};
  if (::stat(folder_.c_str(), &st) != 0) return;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  wd_ = ::inotify_add_watch(fd_.get(), folder_.c_str(), watched_events);
  struct statfs fs {};
  local_ = wd_ >= 0 && ::statfs(folder_.c_str(), &fs) == 0 &&
           is_local_file_system(static_cast<std::uint64_t>(fs.f_type) & 0xFFFFFFFFu);
}

bool FolderWatch::take_changes() {
  bool changed = unseen_;
  unseen_ = false;
  if (!fd_ || wd_ < 0) {
    // Not watching: perhaps the folder exists by now.
    arm();
    return true;
  }
  // Asked first, so that a quiet folder costs no read at all.
  pollfd ready{fd_.get(), POLLIN, 0};
  if (::poll(&ready, 1, 0) == 0) return changed;
  alignas(inotify_event) char buffer[4096];
  bool rearm = false;
  for (;;) {
    ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      // The queue can no longer be trusted: start over with a new one.
      fd_.reset();
      wd_ = -1;
      arm();
      return true;
    }
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += sizeof(inotify_event) + event->len;
      if (event->mask & IN_Q_OVERFLOW) changed = true;
      if (event->wd != wd_) continue;  // left from an earlier folder
      changed = true;
      // A folder moved away takes its watch with it; one removed loses it. Either
      // way the watch goes back on the path.
      if (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) rearm = true;
    }
  }
  if (rearm) {
    disarm();
    arm();
  }
  return changed;
}

bool wait_for_changes(std::span<const int> descriptors, std::chrono::milliseconds timeout) {
  std::vector<pollfd> polled;
  polled.reserve(descriptors.size());
  for (int fd : descriptors)
    if (fd >= 0) polled.push_back(pollfd{fd, POLLIN, 0});
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int wait_ms = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1 << 30));
    const int n = ::poll(polled.data(), polled.size(), wait_ms);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) {
      // Poll itself failed: sleep out what is left, so that the loop keeps its pace.
      std::this_thread::sleep_until(deadline);
      return false;
    }
  }
}

}  // namespace zelk::platform
