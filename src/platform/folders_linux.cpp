#include "platform/folders.hpp"

#include <cstdlib>
#include <system_error>

namespace zelk::platform {

namespace {
// An empty or relative value would put the data in whatever folder the program
// was started from: it counts as unset.
const char* absolute_env(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0] == '/' ? v : nullptr;
}
}  // namespace

Result<std::filesystem::path> local_app_data() {
  if (const char* v = absolute_env("LOCALAPPDATA")) return std::filesystem::path(v);
  if (const char* x = absolute_env("XDG_DATA_HOME")) return std::filesystem::path(x);
  if (const char* h = absolute_env("HOME")) return std::filesystem::path(h) / ".local" / "share";
  return fail(std::string(data_folder_unknown));
}

Result<std::filesystem::path> user_cache_folder() {
  if (const char* x = absolute_env("XDG_CACHE_HOME")) return std::filesystem::path(x);
  if (const char* h = absolute_env("HOME")) return std::filesystem::path(h) / ".cache";
  return fail("XDG_CACHE_HOME and HOME are not set");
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
