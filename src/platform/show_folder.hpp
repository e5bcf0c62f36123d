#pragma once
// Showing a folder to the user: the desktop's default handler for it (a file
// manager), started through GIO.
#include <filesystem>

#include "base/result.hpp"

namespace zelk::platform {

// Does not wait for the handler. The error is GIO's own message, for instance
// when no file manager is installed.
Status show_folder(const std::filesystem::path& folder);

}  // namespace zelk::platform
