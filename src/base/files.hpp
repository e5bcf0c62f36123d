#pragma once
// Whole-file reads are bounded; whole-file rewrites go through one atomic writer
// (temporary file in the same folder, fsync, rename).
#include <cstddef>
#include <expected>
#include <filesystem>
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
// The error text is the system's message with " (os error N)".
Status write_file_atomic(const fs::path& path, std::string_view bytes);

// A file name made only of ASCII letters, digits and the given extra characters,
// not empty and not "." or "..": safe to join to a folder.
bool is_safe_name(std::string_view name, std::string_view extra_chars);

// The path as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const fs::path& path);

}  // namespace zelk::files
