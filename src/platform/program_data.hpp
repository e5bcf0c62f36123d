#pragma once
// Windows' "ProgramData" folder, where the Epic Games Launcher keeps its manifests.
#include <filesystem>
#include <optional>
#include <string>

namespace zelk::platform {

// The environment variable "ProgramData" when it is set (and not empty); otherwise,
// for an executable inside a Wine prefix (a path with a "drive_c" folder), that
// prefix's drive_c/ProgramData; otherwise nothing.
std::optional<std::filesystem::path> program_data_folder(const std::filesystem::path& exe);

// The Windows form of a path inside a Wine prefix: ".../drive_c/Games/x.exe" gives
// "C:\Games\x.exe"; nothing for a path outside one.
std::optional<std::string> wine_windows_path(const std::filesystem::path& path);

}  // namespace zelk::platform
