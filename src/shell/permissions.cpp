/*
 * Splits a page's command into group and operation and checks the pair against a fixed list,
 * before run_window_operation gets to act on it.
 */
#include "shell/permissions.hpp"

#include <array>

namespace zelk::shell {

std::optional<ShellOperation> parse_shell_operation(std::string_view command) {
  constexpr std::string_view prefix = "shell:";
  if (command.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = command.substr(prefix.size());
  auto bar = rest.find('.');
  // Both parts must be non-empty: "shell:window", "shell:.close" and "shell:window." give nullopt,
  // and the caller goes on to treat them as program commands.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 >= rest.size()) return std::nullopt;
  return ShellOperation{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

bool is_granted(std::string_view window_label, const ShellOperation& operation) {
  if (window_label != "main" && window_label != "notify") return false;
  if (operation.group != "window") return false;
  // Names match exactly. One added here also needs a branch in run_window_operation, or the call
  // fails as not found.
  static constexpr std::array<std::string_view, 6> granted = {
      "minimize", "toggle_maximize", "close", "start_dragging", "is_maximized", "drag_region_toggle_maximize"};
  for (auto g : granted) {
    if (operation.op == g) return true;
  }
  return false;
}

std::string refusal_text(std::string_view window_label, const ShellOperation& operation) {
  return operation.group + "." + operation.op + " not allowed on window \"" + std::string(window_label) + "\"";
}

}  // namespace zelk::shell
