#pragma once
// Whether the machine's mounts changed: what a cached folder-stop verdict (a mount
// point ends a climb) depends on. Asking costs one poll of the kernel's mount table.
#include <cstdint>

namespace zelk::platform {

class MountChanges {
 public:
  MountChanges();
  ~MountChanges();
  MountChanges(const MountChanges&) = delete;
  MountChanges& operator=(const MountChanges&) = delete;

  // Grows whenever a mount was added, removed or moved since the previous call; it
  // grows at every call when the mount table cannot be watched.
  std::uint64_t generation();

 private:
  int fd_ = -1;
  std::uint64_t generation_ = 0;
};

}  // namespace zelk::platform
