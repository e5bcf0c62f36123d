#pragma once
// The start-menu shortcut's Linux form: a Desktop Entry file in the user's
// applications folder, written directly.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelk::platform {

// $XDG_DATA_HOME when absolute, else $HOME/.local/share; an error when neither
// is known.
Result<std::filesystem::path> user_data_home();

// user_data_home() joined with "applications".
Result<std::filesystem::path> applications_folder();

// user_data_home() joined with "icons/hicolor", the user's part of the icon theme
// that every desktop falls back on.
Result<std::filesystem::path> user_icon_theme_folder();

// Writes the icon NAME into an icon theme folder: the SVG itself under
// scalable/apps and a 256 px PNG rendered from it under 256x256/apps, each
// replaced atomically. An SVG that does not render writes nothing.
Status install_app_icon(const std::filesystem::path& theme_folder, std::string_view name, std::string_view svg);

// Whether the text of a Desktop Entry sets Icon= in its [Desktop Entry] group.
bool desktop_entry_has_icon(std::string_view text);

// A value of type string: backslash, line feed, tab and carriage return escaped, a
// leading space as \s.
std::string desktop_string_value(std::string_view text);

// One argument of an Exec= line as written in the file: in double quotes, with '"',
// '`', '$' and '\' escaped by a backslash, '%' doubled, then escaped as a string
// value. A launcher that reads the line back gets exactly `argument`.
std::string desktop_exec_argument(std::string_view argument);

// The Exec= value that starts `program` with no argument. A path holding '%' is
// started through sh: GLib (2.74) looks up Exec's first word before it turns "%%"
// back into '%', finds no such program and drops the whole entry; with sh first
// the path is only an argument and every launcher gets it right.
std::string desktop_exec_value(std::string_view program);

struct DesktopEntry {
  std::string name;
  std::string comment;
  std::string program;            // the executable, Exec='s only argument
  std::string working_directory;  // Path=
  std::string icon;               // Icon=, an icon theme name; left out when empty
  std::string startup_wm_class;   // StartupWMClass=, the main window's class; left out when empty
};

std::string desktop_entry_text(const DesktopEntry& entry);

// Creates or replaces the file atomically.
Status write_desktop_entry(const std::filesystem::path& file, const DesktopEntry& entry);

}  // namespace zelk::platform
