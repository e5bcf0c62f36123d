#pragma once
// Whole-file reads are bounded; whole-file rewrites go through one atomic writer
// (temporary file in the same folder, fsync, rename).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"

namespace zelk::files {

namespace fs = std::filesystem;

struct ReadError {
  int code;  // errno; EFBIG when the file is larger than the limit, EISDIR for a
             // folder, EINVAL for anything else that is not a regular file
  std::string text() const;
  bool not_found() const { return code == ENOENT || code == ENOTDIR; }
};

inline constexpr std::size_t default_read_limit = 64u << 20;

std::expected<std::string, ReadError> read_file(const fs::path& path, std::size_t max_bytes = default_read_limit);

// What tells one version of a file from the next: size, change time and inode.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t inode = 0;
};

// The stamp of a regular file, a final symbolic link not followed (ELOOP for one,
// EINVAL for anything else that is not a regular file).
std::expected<FileStamp, ReadError> plain_file_stamp(const fs::path& path);

// A regular file open for reading, reached without following a final symbolic
// link; the descriptor is closed with it unless released.
class PlainFile {
 public:
  PlainFile() = default;
  PlainFile(int fd, FileStamp stamp) : fd_(fd), stamp_(stamp) {}
  PlainFile(PlainFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), stamp_(other.stamp_) {}
  PlainFile& operator=(PlainFile&& other) noexcept;
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;
  ~PlainFile();

  int fd() const { return fd_; }
  const FileStamp& stamp() const { return stamp_; }
  // The caller owns the descriptor from now on.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
  FileStamp stamp_;
};

// Errors as plain_file_stamp's.
std::expected<PlainFile, ReadError> open_plain_file(const fs::path& path);

// Up to `max_bytes` of an open file, from its current position; EFBIG when it
// holds more.
std::expected<std::string, ReadError> read_open_file(const PlainFile& file, std::size_t max_bytes);

// Creates or replaces the file in one step; readers see the old or the new bytes.
// The error text is the system's message with " (os error N)". The bytes go first
// to ".NAME.tmp-PID-N" beside the file.
Status write_file_atomic(const fs::path& path, std::string_view bytes);

// Copies the file at `from` to `path` in one step, as write_file_atomic writes
// bytes, the copy with the mode bits `mode`. `before_replace`, when given, runs
// once the copy is whole on the disk, just before it takes the name; its failure
// abandons the copy and is the result.
Status copy_file_atomic(const fs::path& from, const fs::path& path, mode_t mode,
                        const std::function<Status()>& before_replace = {});

// Flushes the folder's own entries (names made, renamed, removed) to the disk.
Status sync_folder(const fs::path& folder);

// The writing process of a temporary file of write_file_atomic, from its name
// alone; nothing for any other name.
std::optional<pid_t> atomic_temp_owner(std::string_view file_name);

// A temporary file name of write_file_atomic whose process no longer runs.
bool is_stale_atomic_temp(std::string_view file_name);

// Removes the temporary files of write_file_atomic whose process no longer runs,
// in the folder and its sub-folders down to `depth` levels (links not followed).
// A file of a running process may still become the real one: it stays. Gives how
// many were removed; failures are ignored.
std::size_t remove_stale_temp_files(const fs::path& folder, int depth);

// Moves the file aside under `aside_name` in its own folder, never over an earlier
// set-aside: when that name is taken, "STEM-2.EXT", "STEM-3.EXT" and so on (the
// extension is what follows the name's last dot). Gives the name used, or the
// system's text.
Result<fs::path> set_aside(const fs::path& file, std::string_view aside_name);

// A file that reads as nothing because it could not be read, for telling the user:
// where it is, and where its copy lies (moved) or will lie once set aside; no
// copy when the file cannot even be opened, since nothing then moves it.
struct UnreadFile {
  fs::path file;
  std::optional<fs::path> copy;
  bool moved = false;
};

// Where set_aside would put the file now (the first free name of its series).
fs::path next_set_aside(const fs::path& file, std::string_view aside_name);
// The copy of the series with the highest number that exists, or nothing.
std::optional<fs::path> last_set_aside(const fs::path& file, std::string_view aside_name);

// A file name made only of ASCII letters, digits and the given extra characters,
// not empty and not "." or "..": safe to join to a folder.
bool is_safe_name(std::string_view name, std::string_view extra_chars);

// The path as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const fs::path& path);

}  // namespace zelk::files
