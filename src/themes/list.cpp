/*
 * Finds the user's themes by checking the entries of the themes folder one at a time, and puts the
 * built-in one in front. The sheet loader uses is_theme_id on its own, so a chosen theme's folder
 * is checked again when its file is opened.
 */
#include "themes/list.hpp"

#include <algorithm>
#include <system_error>

#include "base/files.hpp"
#include "base/text.hpp"
#include "platform/folders.hpp"
#include "themes/files.hpp"

namespace zelk::themes {

namespace fs = std::filesystem;

namespace {

// Not a link and of the wanted kind, without following a link at the last step.
bool entry_is(const fs::path& path, bool want_directory) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::symlink) return false;
  // When a file is wanted, whatever is not a directory passes, a FIFO included; read_theme_file
  // later insists on a regular file.
  return (st.type() == fs::file_type::directory) == want_directory;
}

}  // namespace

bool is_theme_id(std::string_view name) { return name.size() <= 64 && files::is_safe_name(name, "-_"); }

std::optional<std::string> accept_theme_folder(const fs::path& data_folder, std::string_view entry_name) {
  if (!text::is_valid_utf8(entry_name) || !is_theme_id(entry_name) || entry_name == builtin_theme) return std::nullopt;
  const fs::path folder = themes_folder(data_folder) / std::string(entry_name);
  if (!entry_is(folder, true) || !entry_is(folder / "theme.css", false)) return std::nullopt;
  return std::string(entry_name);
}

std::vector<std::string> list_themes(const fs::path& data_folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that is missing or cannot be opened sets ec, so the loop is skipped and the list is
  // empty. An error midway keeps the names found so far.
  fs::directory_iterator it(themes_folder(data_folder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (auto name = accept_theme_folder(data_folder, it->path().filename().native())) {
      names.push_back(std::move(*name));
      // The cap applies before the sort, so beyond 100 themes the directory's own order decides
      // which are kept.
      if (names.size() == max_user_themes) break;
    }
  }
  // Only ASCII letters have case in a theme id, so this is the whole lower-case form.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return text::ascii_lower(a) < text::ascii_lower(b);
  });
  return names;
}

Result<std::vector<std::string>> theme_choices() {
  const fs::path data = ZELK_TRY(platform::data_folder());
  std::vector<std::string> ids{std::string(builtin_theme)};
  for (auto& name : list_themes(data)) ids.push_back(std::move(name));
  return ids;
}

}  // namespace zelk::themes
