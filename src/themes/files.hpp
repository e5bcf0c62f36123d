#pragma once
// The themes folder "zelk-themes" of the data folder, the bounded reader of a
// theme's files, and the files the program writes there.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelk::themes {

namespace fs = std::filesystem;

inline constexpr std::uint64_t theme_sheet_limit = 65536;
inline constexpr std::uint64_t font_file_limit = 4194304;

fs::path themes_folder(const fs::path& data_folder);

// The file `name` directly in `folder`, at most `limit` bytes. Neither the folder
// nor the file may be a link, and only a regular file is read: each is opened
// without following links and without blocking, and the file's kind is taken
// from the opened descriptor, so a FIFO cannot stall the reader and a file
// swapped after a check cannot slip past it. Every failure is nothing.
std::optional<std::string> read_theme_file(const fs::path& folder, std::string_view name, std::uint64_t limit);

// Writes the text with CR LF line ends (existing CR LF pairs kept, not doubled),
// replacing the file in one step; the error is the system's text.
Status write_text_crlf(const fs::path& path, std::string_view text);

// The guide and the template written into the themes folder (LF line ends here).
std::string_view guide_text();
std::string_view template_text();

// Makes the themes folder with its guide files, and the starter theme "mon-theme"
// when the user has no theme and nothing stands at that name. Gives the folder.
Result<fs::path> prepare_themes_folder(const fs::path& data_folder);

// Shows a folder in the desktop's file manager; the error is the system's words.
using FolderShower = std::function<Status(const fs::path& folder)>;

// The command "open" with the target "themes", once the data folder is known.
Status open_themes_folder(const fs::path& data_folder, const FolderShower& show);

}  // namespace zelk::themes
