#pragma once
// The user's library: "library.json" in the library folder, read afresh by every
// user and rewritten whole by every writer.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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

// Holds the process-wide library lock. Every load-change-save runs under one, so
// that two writers never lose each other's change or give two games one id. The
// lock is not recursive: while holding it, call only the overloads that take it,
// never the ones that lock for themselves (nor anything that calls them).
class LibraryLock {
 public:
  LibraryLock();

 private:
  std::unique_lock<std::mutex> lock_;
};

// The games in file order. Never fails: a missing or unreadable file reads as an
// empty library. A file that exists but does not parse is first moved aside as
// "library.damaged.json", so that no later save overwrites it.
std::vector<Game> load_library(const fs::path& data_folder);
std::vector<Game> load_library(const LibraryLock&, const fs::path& data_folder);

// For a writer: as load_library, but a file that exists and cannot be read (no
// access, too large, an I/O error) fails with "bibliothèque illisible : " and the
// cause, since saving over it would lose the games it holds.
Result<std::vector<Game>> load_library_for_change(const LibraryLock&, const fs::path& data_folder);

// Creates the library folder and replaces the file in one step (temporary file,
// fsync, rename). The error is the system's text, nothing before it.
Status save_library(const fs::path& data_folder, const std::vector<Game>& games);
Status save_library(const LibraryLock&, const fs::path& data_folder, const std::vector<Game>& games);

// The file's text: two-blank indentation, members in record order, no final line break.
std::string library_text(const std::vector<Game>& games);

// Parses library bytes by the reader's rules; the error says why not.
Result<std::vector<Game>> parse_library(std::string_view bytes);

}  // namespace zelk::library
