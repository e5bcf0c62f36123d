#pragma once
// Whole-file reads are bounded; whole-file rewrites go through one atomic writer
// (temporary file in the same folder, fsync, rename).
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

// A file name made only of ASCII letters, digits and the given extra characters,
// not empty and not "." or "..": safe to join to a folder.
bool is_safe_name(std::string_view name, std::string_view extra_chars);

// The path as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const fs::path& path);

}  // namespace zelk::files
