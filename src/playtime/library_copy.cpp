#include "playtime/library_copy.hpp"

#include <cerrno>

namespace zelk::playtime {

LibraryCopy::LibraryCopy(std::filesystem::path data_folder)
    : data_folder_(std::move(data_folder)), path_(library::library_path(data_folder_)) {}

const std::vector<library::Game>& LibraryCopy::games() {
  const std::optional<files::FileStamp> now = files::file_stamp(path_);
  if (!now && errno != ENOENT && errno != ENOTDIR) {
    // Cannot tell which file is there: read it as every reader would.
    read_ = false;
  }
  if (read_ && now == stamp_) return games_;
  // Stamped before the read: a save between the two shows as a change next time.
  games_ = library::load_library(data_folder_);
  ++version_;
  // A file that exists but gave no game may have failed to read for a passing
  // reason (no descriptor left, an I/O error): it is read again next time.
  read_ = !now || !games_.empty();
  stamp_ = now;
  return games_;
}

}  // namespace zelk::playtime
