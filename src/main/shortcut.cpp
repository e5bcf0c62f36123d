/*
 * Decides whether the menu entry has to be made, and makes it. shortcut_thread finds the places
 * and hands them to keep_shortcut, which weighs the entry on disk against the marker, then
 * installs the icon, writes the entry and last of all the marker. That order matters: a marker
 * naming this executable stands for an entry that passed the check.
 */
#include "main/shortcut.hpp"

#include <sys/stat.h>

#include <system_error>

#include "base/files.hpp"
#include "base/text.hpp"
#include "platform/desktop_entry.hpp"
#include "platform/folders.hpp"
#include "shell/assets.hpp"
#include "update/leftovers.hpp"

namespace zelk::app {

namespace {
constexpr std::size_t marker_read_limit = 64u << 10;
constexpr std::size_t entry_read_limit = 1u << 20;

// The logo into the user's icon theme; false when it could not be put there.
bool install_icon() {
  auto theme = platform::user_icon_theme_folder();
  auto svg = shell::asset_bytes("/logo.svg");
  return theme && svg && platform::install_app_icon(*theme, app_icon_name, *svg);
}
}  // namespace

std::optional<std::string> read_shortcut_marker(const fs::path& marker) {
  auto bytes = files::read_file(marker, marker_read_limit);
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  return text::trim_white_space(*bytes);
}

bool shortcut_present(const fs::path& shortcut) {
  struct stat st {};
  // stat follows links, so a link to a regular file passes, while a dangling link or a folder does
  // not.
  if (::stat(shortcut.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto text = files::read_file(shortcut, entry_read_limit);
  return text && platform::desktop_entry_has_icon(*text);
}

bool shortcut_wanted(bool present, const std::optional<std::string>& marker, std::string_view exe_text) {
  if (!present) return true;
  if (!marker) return false;
  // With a marker of "/opt/a/zelk" and the program running from "/opt/b/zelk" this is true, and
  // the entry is rewritten for the new place.
  return *marker != exe_text;
}

void keep_shortcut(const fs::path& marker, const fs::path& shortcut, const fs::path& exe) {
  const std::string exe_text = files::path_text(exe);
  if (!shortcut_wanted(shortcut_present(shortcut), read_shortcut_marker(marker), exe_text)) return;
  std::error_code ec;
  fs::create_directories(shortcut.parent_path(), ec);
  platform::DesktopEntry entry{
      .name = "Zelk",
      .comment = "Zelk",
      .program = exe_text,
      .working_directory = files::path_text(update::program_folder(exe)),
      .icon = install_icon() ? std::string(app_icon_name) : std::string(),
      .startup_wm_class = std::string(main_window_class),
  };
  if (!platform::write_desktop_entry(shortcut, entry)) return;
  // The new entry must pass the test the next start will apply. If it does not, the marker stays
  // as it was and the next start tries again.
  if (!shortcut_present(shortcut)) return;
  (void)files::write_file_atomic(marker, exe_text);
}

void shortcut_thread(fs::path marker) {
  auto folder = platform::applications_folder();
  if (!folder) return;
  auto exe = platform::current_exe();
  if (!exe) return;
  keep_shortcut(marker, *folder / shortcut_file_name, *exe);
}

}  // namespace zelk::app
