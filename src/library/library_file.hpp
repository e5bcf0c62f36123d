#pragma once
// The user's library: "library.json" in the library folder, read afresh by every
// user and rewritten whole by every writer.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "base/result.hpp"

namespace zelk::library {

namespace fs = std::filesystem;

struct Game {
  std::string id;
  std::string name;
  std::string exe;
  std::string cover;
  std::uint64_t added = 0;
  std::uint64_t last = 0;

  bool operator==(const Game&) const = default;
};

struct Stored {
  std::vector<Game> games;
};

inline constexpr const char* library_file_name = "library.json";
inline constexpr const char* damaged_library_file_name = "library.damaged.json";

fs::path library_folder(const fs::path& data_folder);
fs::path library_path(const fs::path& data_folder);

inline constexpr const char* library_lock_file_name = "zelk-library.lock";

// Every read-change-write of the library folder's files (the library, covers and
// the play-time store) runs under one LibraryLock: the process's own mutex, then an
// advisory lock on "zelk-library.lock" in the data folder, so that neither another
// thread nor another process (a second app, zelkctl) loses a change or gives two
// games one id. The file lock is taken by the first call that is passed this lock
// (a load, so the file is read afresh under it) and held until the lock goes. The
// lock is not recursive: while holding it, call only the overloads that take it,
// never the ones that lock for themselves (nor anything that calls them).
class LibraryLock {
 public:
  LibraryLock();
  ~LibraryLock();
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

  // Holds the data folder's file lock from now on (at once when already held).
  // The error is the system's text.
  Status hold(const fs::path& data_folder) const;

 private:
  struct Held;
  std::unique_lock<std::mutex> lock_;
  mutable std::vector<Held> held_;
};

// The games in file order, for a reader: never fails and changes nothing on disk.
// A missing, unreadable or damaged file reads as an empty library.
std::vector<Game> load_library(const fs::path& data_folder);
// As load_library, for a holder of the lock: a file that exists but does not parse
// is first moved aside as "library.damaged.json" ("library.damaged-2.json" and so
// on when that is taken), so that no later save overwrites it.
std::vector<Game> load_library(const LibraryLock&, const fs::path& data_folder);

// For a writer: as the holder's load_library, but a file that exists and cannot be
// read (no access, an I/O error, a damaged file that cannot be moved aside) fails
// with "bibliothèque illisible : " and the cause, since saving over it would lose
// the games it holds.
Result<std::vector<Game>> load_library_for_change(const LibraryLock&, const fs::path& data_folder);

// Whether the library reads as empty because it could not be read: the file does
// not read (its copy is where the next change will set it aside), or nothing is
// left but a damaged copy set aside earlier. Nothing for a library that reads,
// or that is simply new.
std::optional<files::UnreadFile> library_unread(const fs::path& data_folder);

// Creates the library folder and replaces the file in one step (temporary file,
// fsync, rename). The error is the system's text, nothing before it.
Status save_library(const fs::path& data_folder, const std::vector<Game>& games);
Status save_library(const LibraryLock&, const fs::path& data_folder, const std::vector<Game>& games);

// The file's text: two-blank indentation, members in record order, no final line break.
std::string library_text(const std::vector<Game>& games);

// Parses library bytes by the reader's rules; the error says why not.
Result<std::vector<Game>> parse_library(std::string_view bytes);

}  // namespace zelk::library
