#pragma once
// The library as a long-running reader last read it. Parsing the file costs
// milliseconds at a thousand games, and the tracker and the Steam sync ask for it
// all the time: the file is parsed again only when it is another file (another
// inode, size, modification or change time), which every save makes it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/files.hpp"
#include "library/library_file.hpp"

namespace zelk::playtime {

class LibraryCopy {
 public:
  explicit LibraryCopy(std::filesystem::path data_folder);

  // The games now, as load_library gives them.
  const std::vector<library::Game>& games();
  // Grows each time the games are read again from the file.
  std::uint64_t version() const { return version_; }

 private:
  std::filesystem::path data_folder_;
  std::filesystem::path path_;
  bool read_ = false;
  std::optional<files::FileStamp> stamp_;  // none: no file
  std::vector<library::Game> games_;
  std::uint64_t version_ = 0;
};

}  // namespace zelk::playtime
