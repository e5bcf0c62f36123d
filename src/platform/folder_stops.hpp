#pragma once
// Where a climb from a program up through its folders must end. On Windows the
// climb ends at a drive root; on Linux the same place is a mount point, a
// removable disc's folder, the user's home and its hidden folders, a Wine
// prefix's drive_c or a Steam library's steamapps/common. The folder guess of the
// play-time tracker and the names searched in the Steam store both stop there,
// so nothing at or above such a folder is taken for a game or leaves the machine.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace zelk::platform {

// The device a folder lies on (stat's st_dev, links followed), or none when it
// cannot be asked.
using DeviceLookup = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

std::optional<std::uint64_t> folder_device(const std::filesystem::path& folder);

class FolderStops {
 public:
  // An empty home: none known.
  FolderStops(std::filesystem::path home, DeviceLookup device);

  // The running user's: $HOME when absolute, else the password database; stat(2).
  static FolderStops for_this_user();

  // Whether a climb that reaches this absolute folder ends there. A relative path
  // (or a Windows one) is never a stop: its climb ends by its own rules.
  bool is_stop(const std::filesystem::path& folder) const;

  const std::filesystem::path& home() const { return home_; }

 private:
  std::filesystem::path home_;
  DeviceLookup device_;
};

}  // namespace zelk::platform
