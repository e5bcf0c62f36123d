#pragma once
// The shell's own operations that a page may call ("shell:window.minimize"...),
// and which of them the fixed permission set grants. The program's own commands
// are not governed by it.
#include <optional>
#include <string>
#include <string_view>

namespace zelk::shell {

struct ShellOperation {
  std::string group;  // "window", "dialog"...
  std::string op;     // "minimize"...
};

// "shell:NAME.OP" → {NAME, OP}; nullopt for a program command name.
std::optional<ShellOperation> parse_shell_operation(std::string_view command);

// Granted to the app's own pages in the windows "main" and "notify" only: the
// window actions minimise, toggle-maximise, close, start-dragging, is-maximised
// (and the shell's double-click toggle). Everything else is refused.
bool is_granted(std::string_view window_label, const ShellOperation& operation);

// The text a refused call fails with.
std::string refusal_text(std::string_view window_label, const ShellOperation& operation);

}  // namespace zelk::shell
