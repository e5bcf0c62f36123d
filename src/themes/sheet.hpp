#pragma once
// The sheet of the chosen user theme, as the command "theme_css" gives it to the
// page: only known theme variables with values of their allowed forms, the font
// file inlined, and the theme refused when its main text would be unreadable.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace zelk::themes {

struct ThemeSheet {
  std::optional<std::string> href;
  std::optional<std::string> css;
  std::uint64_t ignored = 0;
  std::optional<std::string> error;
  bool operator==(const ThemeSheet&) const = default;
};

inline constexpr std::string_view sheet_unreadable_text =
    "Ce thème n’est pas appliqué : son fichier theme.css est introuvable ou trop gros.";
inline constexpr std::string_view ink_unreadable_text =
    "Ce thème n’est pas appliqué : son texte serait illisible sur le fond.";

// The bytes of a font file named by the sheet, from the theme's folder.
using FontReader = std::function<std::optional<std::string>(std::string_view file_name)>;

// The sheet made from the bytes of a theme's "theme.css".
ThemeSheet theme_sheet_from_bytes(std::string_view bytes, const FontReader& read_font);

// The theme of the launcher settings: nothing for the built-in one, else its
// sheet (a theme that cannot be applied says why in `error`); fails only without
// a data folder.
Result<std::optional<ThemeSheet>> load_theme_css();

Json theme_sheet_to_json(const ThemeSheet& sheet);

}  // namespace zelk::themes
