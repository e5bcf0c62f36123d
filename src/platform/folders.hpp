#pragma once
// The Windows "local application data" folder and the program's data folder.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace zelk::platform {

// The error when no variable gives the data folder.
inline constexpr std::string_view data_folder_unknown = "LOCALAPPDATA, XDG_DATA_HOME and HOME are not set";

// LOCALAPPDATA, else $XDG_DATA_HOME, else $HOME/.local/share, each only when set to
// an absolute path; none known: data_folder_unknown.
Result<std::filesystem::path> local_app_data();

// The user's cache folder: $XDG_CACHE_HOME when absolute, else $HOME/.cache.
Result<std::filesystem::path> user_cache_folder();

// local_app_data() joined with "Zelk"; computed on every call, never created here.
Result<std::filesystem::path> data_folder();

// The running executable's path, when it can be had.
Result<std::filesystem::path> current_exe();

}  // namespace zelk::platform
