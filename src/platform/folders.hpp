#pragma once
// The Windows "local application data" folder and the program's data folder.
#include <filesystem>

#include "base/result.hpp"

namespace zelk::platform {

// LOCALAPPDATA when set (even empty), else $XDG_DATA_HOME when absolute, else
// $HOME/.local/share; none known: "LOCALAPPDATA is not set".
Result<std::filesystem::path> local_app_data();

// local_app_data() joined with "Zelk"; computed on every call, never created here.
Result<std::filesystem::path> data_folder();

// The running executable's path, when it can be had.
Result<std::filesystem::path> current_exe();

}  // namespace zelk::platform
