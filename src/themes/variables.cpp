/*
 * Holds the default value of each theme variable and answers what a variable amounts to once a
 * theme's declarations are laid over those defaults. Lookups go through a sorted index of the
 * table; resolution follows var() references from name to name until a plain value remains. The
 * readability check builds on that chain: resolved value, then relative luminance, then contrast
 * ratio. Resolved values are views into the table or the caller's declarations, so they must not
 * outlive the declarations.
 */
#include "themes/variables.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "base/text.hpp"

namespace zelk::themes {

// Rows may stand in any order because lookups use the sorted index, but names must be unique and a
// reference must name another row. The row count has to match theme_variable_count: too many rows
// do not compile, and too few leave empty entries.
const std::array<ThemeVariable, theme_variable_count> theme_variables{{
    {"--font", "Satoshi,Inter,system-ui,sans-serif"},
    {"--bg", "#0E1014"},
    {"--bg-deep", "#0A0B0E"},
    {"--surface-1", "#15171C"},
    {"--surface-2", "#1C1F25"},
    {"--surface-3", "#24272C"},
    {"--bar-bg", "#16181D"},
    {"--modal-bg", "#17191E"},
    {"--line-soft", "#2A2D33"},
    {"--line-mid", "#2F333A"},
    {"--line", "#3B4048"},
    {"--line-strong", "#5A606B"},
    {"--card-line", "#262A31"},
    {"--menu-line", "#2A2D35"},
    {"--modal-line", "#2F3239"},
    {"--ink", "#F7F4EB"},
    {"--ink-soft", "#C9CBD3"},
    {"--ink-muted", "#AEB3BE"},
    {"--ink-faint", "#6F7682"},
    {"--log-ink", "#D6D9DF"},
    {"--white", "#FFF"},
    {"--violet", "#7B4DFF"},
    {"--pink", "#FF4FA3"},
    {"--orange", "#FF9A4D"},
    {"--lilac", "#C77DFF"},
    {"--pink-soft", "#FF8FC7"},
    {"--pink-light", "#FF9AD0"},
    {"--peach", "#FFD9C2"},
    {"--plum", "#2A1B5C"},
    {"--plum-mid", "#6B2A7A"},
    {"--plum-deep", "#1C1530"},
    {"--rose", "#B8456A"},
    {"--preset-on-bg", "#24202E"},
    {"--menu-on-from", "#3B1F5C"},
    {"--menu-on-to", "#5A2A6E"},
    {"--gold", "#F2C14E"},
    {"--gold-bg", "#3A3016"},
    {"--notice-bg", "#2A1F14"},
    {"--green", "#3DDC97"},
    {"--green-bg", "#173D2E"},
    {"--ok-bg", "#173A2C"},
    {"--red", "#FF6B5E"},
    {"--red-soft", "#FF6B6B"},
    {"--red-strong", "#E5484D"},
    {"--red-hover", "#F2555A"},
    {"--red-bg", "#3D1C1C"},
    {"--coral", "#FF8F85"},
    {"--ko-bg", "#3A2216"},
    {"--danger-ink", "#FF8A8A"},
    {"--danger-line", "#5A2A2E"},
    {"--pill-ko-bg", "#3A1C1C"},
    {"--pill-ko-ink", "#FFB4A9"},
    {"--blue", "#3155E7"},
    {"--blue-bg", "#172146"},
    {"--box-spine", "#1A1D23"},
    {"--box-back", "#101216"},
    {"--box-top", "#14161B"},
    {"--ach-locked-ink", "#6F7480"},
    {"--ach-locked-name", "#C9CDD5"},
    {"--tab-home", "var(--orange)"},
    {"--tab-library", "var(--pink)"},
    {"--tab-achievements", "var(--gold)"},
    {"--tab-profile", "var(--lilac)"},
    {"--tab-settings", "var(--pink)"},
    {"--tab-shaders", "var(--gold)"},
    {"--tab-versions", "var(--lilac)"},
    {"--tab-controls", "var(--coral)"},
    {"--tab-saves", "var(--green)"},
    {"--tab-launcher", "var(--ink-muted)"},
    {"--tab-log", "var(--ink-muted)"},
    {"--fps-ink", "var(--pink)"},
    {"--lava-1", "#7B4DFF"},
    {"--lava-2", "#B04DE0"},
    {"--lava-3", "#FF4FA3"},
    {"--lava-4", "#FF7A7A"},
    {"--lava-5", "#FF9A4D"},
    {"--lava-6", "#FFD27A"},
    {"--lava-dusk", "#3C143C"},
    {"--lava-ember", "#FF7850"},
    {"--lava-glow", "#FFBE6E"},
    {"--lava-hot", "#FFB36B"},
    {"--lava-core", "#FFF1C9"},
    {"--lava-spark", "#FFE3A0"},
}};

namespace {

constexpr std::size_t max_hops = 8;

// The table's names in byte order, for lookups.
const std::array<const ThemeVariable*, theme_variable_count>& sorted_variables() {
  static const auto sorted = [] {
    std::array<const ThemeVariable*, theme_variable_count> s{};
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = &theme_variables[i];
    std::sort(s.begin(), s.end(), [](auto* a, auto* b) { return a->name < b->name; });
    return s;
  }();
  return sorted;
}

const ThemeVariable* find_variable(std::string_view name) {
  const auto& s = sorted_variables();
  auto it = std::lower_bound(s.begin(), s.end(), name, [](auto* v, std::string_view n) { return v->name < n; });
  // lower_bound gives the first name not less than the one sought: "--blu" lands on --blue, so
  // equality still has to be checked.
  if (it == s.end() || (*it)->name != name) return nullptr;
  return *it;
}

// The theme's own value of a name, else the table's default.
std::optional<std::string_view> own_or_default(const ThemeDeclarations& declarations, std::string_view name) {
  if (auto it = declarations.find(name); it != declarations.end()) return std::string_view(it->second);
  return variable_default(name);
}

}  // namespace

std::string_view trim_view(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  int32_t begin = 0;
  while (begin < n) {
    int32_t next = begin;
    UChar32 cp;
    // Decodes whole characters, so white space of several bytes is removed as a unit. An
    // ill-formed sequence gives a negative cp and stops the trimming there.
    U8_NEXT(p, next, n, cp);
    if (cp < 0 || !text::is_white_space(static_cast<char32_t>(cp))) break;
    begin = next;
  }
  int32_t end = n;
  // Stepping back stops at begin, so the two ends cannot cross; an all-blank text leaves begin at
  // n and skips this loop.
  while (end > begin) {
    int32_t prev = end;
    UChar32 cp;
    U8_PREV(p, begin, prev, cp);
    if (cp < 0 || !text::is_white_space(static_cast<char32_t>(cp))) break;
    end = prev;
  }
  return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool is_known_variable(std::string_view name) { return find_variable(name) != nullptr; }

std::optional<std::string_view> variable_default(std::string_view name) {
  const ThemeVariable* v = find_variable(name);
  if (!v) return std::nullopt;
  return v->value;
}

bool is_hex_colour(std::string_view text) {
  // The lengths count the '#': 3 or 6 digits, or 4 or 8 with alpha.
  if (text.size() != 4 && text.size() != 5 && text.size() != 7 && text.size() != 9) return false;
  if (text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return text::hex_digit_value(c) >= 0; });
}

std::optional<std::string_view> reference_target(std::string_view text) {
  if (text.size() <= 4 || !text.starts_with("var(") || !text.ends_with(')')) return std::nullopt;
  // "var(--pink)" is 11 bytes, so the 6 from offset 4 give --pink. A fallback, as in
  // var(--pink,#FFF), becomes part of the name and is not found.
  const ThemeVariable* v = find_variable(trim_view(text.substr(4, text.size() - 5)));
  if (!v) return std::nullopt;
  return v->name;
}

// With no declarations, --tab-home holds var(--orange), and one hop gives #FF9A4D. Unknown names
// give nothing.
std::optional<std::string_view> resolve_theme_value(const ThemeDeclarations& declarations, std::string_view name) {
  auto value = own_or_default(declarations, name);
  if (!value) return std::nullopt;
  for (std::size_t hops = 0; value->starts_with("var(");) {
    // An unfinished reference is kept as it is; it has no luminance.
    if (*value == "var(" || !value->ends_with(')')) return value;
    ++hops;
    auto target = reference_target(*value);
    if (!target) return std::nullopt;
    value = own_or_default(declarations, *target);
    // Ends cycles: with --bg:var(--ink) and --ink:var(--bg) the eighth hop returns text that is
    // still a reference. It has no luminance, so theme_is_readable refuses the theme.
    if (hops == max_hops) return value;
  }
  return value;
}

std::optional<double> linear_channel(std::string_view digits, int i) {
  if (i < 0 || i > 2) return std::nullopt;
  const auto at = static_cast<std::size_t>(i);
  int channel;
  if (digits.size() == 3) {
    channel = text::hex_digit_value(digits[at]) * 17;
  } else if (digits.size() == 6) {
    channel = text::hex_digit_value(digits[2 * at]) * 16 + text::hex_digit_value(digits[2 * at + 1]);
  } else {
    // Colours with alpha end here, having 4 or 8 digits. They are valid colours but have no
    // luminance, so a theme using one for --ink or a checked background is refused.
    return std::nullopt;
  }
  if (channel < 0) return std::nullopt;
  const double c = channel / 255.0;
  // The linear part of the sRGB curve covers channel values 0 to 10, as 10 / 255 is about 0.039;
  // from 11 on the power applies.
  if (c <= 0.04045) return c / 12.92;
  return std::pow((c + 0.055) / 1.055, 2.4);
}

std::optional<double> relative_luminance(std::string_view text) {
  if (!is_hex_colour(text)) return std::nullopt;
  const std::string_view digits = text.substr(1);
  auto r = linear_channel(digits, 0), g = linear_channel(digits, 1), b = linear_channel(digits, 2);
  if (!r || !g || !b) return std::nullopt;
  return 0.2126 * *r + 0.7152 * *g + 0.0722 * *b;
}

std::optional<double> theme_luminance(const ThemeDeclarations& declarations, std::string_view name) {
  auto value = resolve_theme_value(declarations, name);
  if (!value) return std::nullopt;
  return relative_luminance(*value);
}

// The order of the arguments does not matter. Equal luminances give 1, black against white 1.05 /
// 0.05 = 21.
double contrast_ratio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// Undeclared variables keep their defaults, so a theme that changes just --bg is judged with the
// default ink #F7F4EB.
bool theme_is_readable(const ThemeDeclarations& declarations) {
  for (std::string_view background : {"--bg", "--surface-1", "--surface-2", "--surface-3"}) {
    auto ink = theme_luminance(declarations, "--ink");
    auto back = theme_luminance(declarations, background);
    if (!ink || !back) return false;
    if (contrast_ratio(*ink, *back) < readable_contrast) return false;
  }
  return true;
}

}  // namespace zelk::themes
