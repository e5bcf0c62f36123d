#pragma once
// Whole-file reads are bounded; whole-file rewrites go through one atomic writer
// (temporary file in the same folder, fsync, rename).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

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

// What tells one version of a file from the next. The modification time alone
// misses two writes within the file system's granularity, and a tool may set it
// back (an unpacker, `touch -r`); size and inode go with it, and the change time,
// which no one can set, catches a rewrite that keeps size and modification time.
// The device tells apart equal inodes of two file systems.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file, a final symbolic link not followed (ELOOP for one,
// EINVAL for anything else that is not a regular file).
std::expected<FileStamp, ReadError> plain_file_stamp(const fs::path& path);

// The stamp of whatever is at the path, links followed; nothing when its
// metadata cannot be read (no file, no access), errno then telling which.
std::optional<FileStamp> file_stamp(const fs::path& path);
// The same for `name` within an open folder.
std::optional<FileStamp> file_stamp_at(int folder_fd, const char* name);

// Whether a final symbolic link is followed when a file is opened.
enum class Links { follow, refuse };

// A regular file open for reading; the descriptor is closed with it unless
// released.
class PlainFile {
 public:
  PlainFile() = default;
  PlainFile(UniqueFd fd, FileStamp stamp) : fd_(std::move(fd)), stamp_(stamp) {}

  int fd() const { return fd_.get(); }
  const FileStamp& stamp() const { return stamp_; }
  // The caller owns the descriptor from now on.
  int release() { return fd_.release(); }

 private:
  UniqueFd fd_;
  FileStamp stamp_;
};

// Opens a regular file for reading without waiting on a FIFO planted at the name
// (nor taking a terminal as ours), and checks its kind once open. The error is
// the errno, EISDIR for a folder, EINVAL for anything else that is not a regular
// file; ELOOP for a final link when links are refused.
std::expected<PlainFile, ReadError> open_regular_file(const fs::path& path, Links links);
// The same for `name` within an open folder.
std::expected<PlainFile, ReadError> open_regular_file_at(int folder_fd, const fs::path& name, Links links);

// A regular file reached without following a final symbolic link: a link planted
// under an expected name must not lead elsewhere. Errors as plain_file_stamp's.
std::expected<PlainFile, ReadError> open_plain_file(const fs::path& path);

// A folder open for looking at its entries.
std::expected<UniqueFd, ReadError> open_folder(const fs::path& path, Links links);

// Up to `max_bytes` of an open file, from its current position; EFBIG when it
// holds more.
std::expected<std::string, ReadError> read_open_file(const PlainFile& file, std::size_t max_bytes);

// Creates or replaces the file in one step; readers see the old or the new bytes.
// The error text is the system's message with " (os error N)". The bytes go first
// to ".NAME.tmp-PID-N" beside the file.
Status write_file_atomic(const fs::path& path, std::string_view bytes);

// Writes the bytes to the file at `path` in place (created with `mode`, else
// emptied first), never through a final symbolic link; for a file of our own
// that nobody reads while it is written. The error is the system's text.
Status write_file_no_follow(const fs::path& path, std::string_view bytes, mode_t mode);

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
