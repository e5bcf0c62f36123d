#pragma once
// Whether the machine's mounts changed: what a cached folder-stop verdict (a mount
// point ends a climb) depends on. Asking costs one poll of the kernel's mount table.
#include <cstdint>

#include "base/unique_fd.hpp"

namespace zelk::platform {

class MountChanges {
 public:
  MountChanges();

  // Grows whenever a mount was added, removed or moved since the previous call; it
  // grows at every call when the mount table cannot be watched.
  std::uint64_t generation();

 private:
  UniqueFd fd_;
  std::uint64_t generation_ = 0;
};

}  // namespace zelk::platform
