#include "platform/folders.hpp"

#include <cstdlib>
#include <system_error>

namespace zelk::platform {

Result<std::filesystem::path> local_app_data() {
  if (const char* v = std::getenv("LOCALAPPDATA")) return std::filesystem::path(v);
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return std::filesystem::path(x);
  if (const char* h = std::getenv("HOME"); h && h[0] != '\0') return std::filesystem::path(h) / ".local" / "share";
  return fail("LOCALAPPDATA is not set");
}

Result<std::filesystem::path> data_folder() {
  auto base = ZELK_TRY(local_app_data());
  return base / "Zelk";
}

Result<std::filesystem::path> current_exe() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(ec.message());
  return p;
}

}  // namespace zelk::platform
