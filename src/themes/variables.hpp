#pragma once
// The theme variables a user theme may set, their defaults, the value forms of a
// colour, and the readability rule. Pure functions over constant data.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::themes {

struct ThemeVariable {
  std::string_view name;
  std::string_view value;
};

inline constexpr std::size_t theme_variable_count = 83;

// In the page's order; ui-public/themes/zelk/theme.css declares the same list.
extern const std::array<ThemeVariable, theme_variable_count> theme_variables;

// The kept declarations of one theme, by name in byte order.
using ThemeDeclarations = std::map<std::string, std::string, std::less<>>;

// Contrast that "--ink" needs against each main background.
inline constexpr double readable_contrast = 2.5;

bool is_known_variable(std::string_view name);
// The table's default of a known name.
std::optional<std::string_view> variable_default(std::string_view name);

// "#" and 3, 4, 6 or 8 hex digits, nothing around.
bool is_hex_colour(std::string_view text);

// The target of var(NAME) when NAME (trimmed of white space) is a table name; the
// view is the table's own copy of the name.
std::optional<std::string_view> reference_target(std::string_view text);

// The theme's value of the name, or its default, with references followed at most
// eight hops; a reference that cannot be followed gives none.
std::optional<std::string_view> resolve_theme_value(const ThemeDeclarations& declarations, std::string_view name);

// Channel i (0 red, 1 green, 2 blue) of 3 or 6 hex digits, in linear light.
std::optional<double> linear_channel(std::string_view digits, int i);
// Only the opaque forms #rgb and #rrggbb have one.
std::optional<double> relative_luminance(std::string_view text);
std::optional<double> theme_luminance(const ThemeDeclarations& declarations, std::string_view name);
double contrast_ratio(double a, double b);
bool theme_is_readable(const ThemeDeclarations& declarations);

// White_Space trimmed at both ends, without copying.
std::string_view trim_view(std::string_view utf8);

}  // namespace zelk::themes
