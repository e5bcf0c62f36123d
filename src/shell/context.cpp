/*
 * Gathers the shell's start-up values and checks window sizes and addresses against their limits.
 */
#include "shell/context.hpp"

#include <algorithm>

#include "base/version.hpp"

namespace zelk::shell {

ShellContext build_shell_context() {
  ShellContext ctx;
  ctx.version = std::string(program_version);
  ctx.assets = [](std::string_view path) { return serve_asset(path); };
  if (auto logo = asset_bytes("/logo.svg")) ctx.icon_svg = std::move(*logo);
  return ctx;
}

MainWindowSize fit_main_window(const MainWindowConfig& config, int work_width, int work_height) {
  // With the default sizes, a work area of 1024 by 768 gives a window of 1024 by 768, and the
  // minimum stays 960 by 640.
  auto fit = [](int wanted, int room) { return room > 0 ? std::min(wanted, room) : wanted; };
  return MainWindowSize{fit(config.width, work_width), fit(config.height, work_height),
                        fit(config.min_width, work_width), fit(config.min_height, work_height)};
}

bool is_app_url(std::string_view url) {
  // "zelk://localhost/" and nothing else: not "zelk://localhost.evil/", not another host.
  std::string prefix = std::string(app_origin) + "/";
  // substr stops at the end of a shorter address, so one without the final slash compares unequal.
  return url.substr(0, prefix.size()) == prefix;
}

}  // namespace zelk::shell
