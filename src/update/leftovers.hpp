#pragma once
// The files that an update leaves beside the executable, and the folder the
// program runs in.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"

namespace zelk::update {

namespace fs = std::filesystem;

// The path in the same folder whose file name is the given one followed by ".old"
// (a path without a file name gets ".old" as a new last component). No file access.
fs::path old_exe_path(const fs::path& path);

// The executable's folder, or the folder two levels above it when that folder is
// named exactly "release" and has a parent and a grandparent. No file access.
fs::path program_folder(const fs::path& exe);

// Full paths of the folder's direct entries whose file name (as text, U+FFFD for
// what is not UTF-8) begins with the prefix, byte for byte; empty when the folder
// cannot be listed.
std::vector<fs::path> files_with_prefix(const fs::path& folder, std::string_view prefix);

// The executable's path with its extension replaced by "exe.download": where an
// install keeps the verified download.
fs::path download_path(const fs::path& exe);

// Only the names an update leaves beside the executable, told by the prefix
// (old_exe_path's name: the executable's name and ".old"): a set-aside
// executable, the prefix alone or followed by decimal digits ("zelk.old3"); the
// download ("zelk.exe.download"); and the temporary copy of the new program
// (".zelk.tmp-PID-N"). A user's own "zelk.old-notes.txt" is not one.
bool is_leftover_name(std::string_view file_name, std::string_view prefix);

// The folder's entries of is_leftover_name, but for a temporary copy whose
// install still runs: it may yet become the program.
std::vector<fs::path> leftover_files(const fs::path& folder, std::string_view prefix);

inline constexpr int leftover_passes = 20;
inline constexpr std::chrono::milliseconds leftover_pause{500};

// One pass: lists the leftovers afresh and deletes each as a file. Returns how
// many could not be deleted.
std::size_t leftovers_pass(const fs::path& folder, std::string_view prefix);

// At most 20 passes, 500 ms apart, ending after the first pass that keeps
// nothing. Failures are never reported.
void leftovers_thread(std::string prefix, fs::path folder, Sleeper& sleeper);

}  // namespace zelk::update
