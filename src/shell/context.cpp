#include "shell/context.hpp"

#include "base/version.hpp"

namespace zelk::shell {

ShellContext build_shell_context() {
  ShellContext ctx;
  ctx.version = std::string(program_version);
  ctx.assets = [](std::string_view path) { return serve_asset(path); };
  if (auto logo = asset_bytes("/logo.svg")) ctx.icon_svg = std::move(*logo);
  return ctx;
}

bool is_app_url(std::string_view url) {
  // "zelk://localhost/" and nothing else: not "zelk://localhost.evil/", not another host.
  std::string prefix = std::string(app_origin) + "/";
  return url.substr(0, prefix.size()) == prefix;
}

}  // namespace zelk::shell
