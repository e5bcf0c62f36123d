#pragma once
// The start-menu shortcut (a Desktop Entry on Linux) and its marker
// "zelk-startmenu.txt", which names the executable that last made it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::app {

namespace fs = std::filesystem;

inline constexpr std::string_view shortcut_marker_name = "zelk-startmenu.txt";
inline constexpr std::string_view shortcut_file_name = "Zelk.desktop";
// The program's id, the name of its icon in the user's icon theme.
inline constexpr std::string_view app_icon_name = "fr.zelk.launcher";
// The class of the main window (GTK's from the program name "zelk"), so that a
// desktop ties the running window to the entry and its icon.
inline constexpr std::string_view main_window_class = "Zelk";

// The marker's text with Unicode white space trimmed at both ends; nothing when
// it is missing, unreadable or not UTF-8.
std::optional<std::string> read_shortcut_marker(const fs::path& marker);

// An existing regular file, links followed, that names an icon: an entry made
// before entries had one counts as missing, so that it is made again.
bool shortcut_present(const fs::path& shortcut);

// Present and no marker: the user's own shortcut, left alone. Present and a
// marker naming this executable: nothing to do. Anything else: make it.
bool shortcut_wanted(bool present, const std::optional<std::string>& marker, std::string_view exe_text);

// The thread's work with its places given: decides, installs the logo into the
// user's icon theme, writes the entry, and records the executable in the marker
// once the shortcut is there.
void keep_shortcut(const fs::path& marker, const fs::path& shortcut, const fs::path& exe);

// Body of the unnamed shortcut thread: the shortcut in the applications folder,
// the running executable; ends at once when either cannot be had.
void shortcut_thread(fs::path marker);

}  // namespace zelk::app
