#pragma once
// The themes offered to the user: the built-in "zelk", then the qualifying folders
// of "zelk-themes".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zelk::themes {

inline constexpr std::string_view builtin_theme = "zelk";
inline constexpr std::size_t max_user_themes = 100;

// 1 to 64 bytes of ASCII letters, digits, '-' and '_' (so never a path).
bool is_theme_id(std::string_view name);

// The entry's name when it is a user theme: a well-named folder, not "zelk", not
// a link, holding a "theme.css" that is neither a link nor a folder.
std::optional<std::string> accept_theme_folder(const std::filesystem::path& data_folder, std::string_view entry_name);

// At most 100 user themes, by their lower-case form (stable); never fails.
std::vector<std::string> list_themes(const std::filesystem::path& data_folder);

// "zelk" first, then the user themes; the data folder's error otherwise.
Result<std::vector<std::string>> theme_choices();

}  // namespace zelk::themes
