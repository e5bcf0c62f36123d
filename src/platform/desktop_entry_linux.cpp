#include "platform/desktop_entry.hpp"

#include <cstdlib>

#include "base/files.hpp"

namespace zelk::platform {

Result<std::filesystem::path> applications_folder() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return std::filesystem::path(x) / "applications";
  if (const char* h = std::getenv("HOME"); h && h[0] != '\0')
    return std::filesystem::path(h) / ".local" / "share" / "applications";
  return fail("HOME is not set");
}

std::string desktop_string_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ':
        out += i == 0 ? "\\s" : " ";
        break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string desktop_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  // The string escapes are undone first when the file is read, then the quoting.
  return desktop_string_value(quoted);
}

std::string desktop_exec_value(std::string_view program) {
  if (program.find('%') == std::string_view::npos) return desktop_exec_argument(program);
  return desktop_exec_argument("sh") + " " + desktop_exec_argument("-c") + " " +
         desktop_exec_argument("exec \"$0\"") + " " + desktop_exec_argument(program);
}

std::string desktop_entry_text(const DesktopEntry& e) {
  std::string t = "[Desktop Entry]\n";
  t += "Type=Application\n";
  t += "Version=1.0\n";
  t += "Name=" + desktop_string_value(e.name) + "\n";
  t += "Comment=" + desktop_string_value(e.comment) + "\n";
  t += "Exec=" + desktop_exec_value(e.program) + "\n";
  t += "Path=" + desktop_string_value(e.working_directory) + "\n";
  t += "Terminal=false\n";
  t += "Categories=Game;\n";
  return t;
}

Status write_desktop_entry(const std::filesystem::path& file, const DesktopEntry& entry) {
  return files::write_file_atomic(file, desktop_entry_text(entry));
}

}  // namespace zelk::platform
