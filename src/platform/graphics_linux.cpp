/*
 * Decides from environment variables first, then from the device nodes, whether GL would be drawn
 * in software. One usable render node is enough to answer no.
 */
#include "platform/graphics.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace zelk::platform {

namespace {

bool set_on(const std::optional<std::string>& v) { return v && !v->empty() && *v != "0" && *v != "false"; }

}  // namespace

bool software_gl(const std::function<std::optional<std::string>(const char*)>& env,
                 const std::filesystem::path& devices) {
  // A value of "0", "false" or nothing does not force software; the checks below still decide.
  if (set_on(env("LIBGL_ALWAYS_SOFTWARE"))) return true;
  if (auto driver = env("GALLIUM_DRIVER")) {
    if (*driver == "llvmpipe" || *driver == "softpipe" || *driver == "swr") return true;
  }
  std::error_code ec;
  // A missing or unreadable folder sets ec, so the loop ends and the answer is software.
  for (std::filesystem::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) != 0) continue;
    if (::access(it->path().c_str(), R_OK | W_OK) == 0) return false;
  }
  return true;
}

bool software_gl() {
  auto env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  return software_gl(env, "/dev/dri");
}

}  // namespace zelk::platform
