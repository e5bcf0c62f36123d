/*
 * Turns a user theme's CSS text into a small sheet rebuilt from values that passed a check.
 * load_theme_css takes the theme name from the launcher settings and reads theme.css;
 * theme_sheet_from_bytes strips comments, cuts the text into pieces and hands them to
 * take_declaration, which fills a Reading. Rejected pieces are counted, not fatal. The contrast
 * check runs after the last piece, and then either the CSS or an error text is returned.
 */
#include "themes/sheet.hpp"

#include <unicode/uchar.h>

#include <vector>

#include "base/text.hpp"
#include "platform/folders.hpp"
#include "settings/launcher.hpp"
#include "themes/files.hpp"
#include "themes/list.hpp"
#include "themes/variables.hpp"

namespace zelk::themes {

namespace {

constexpr std::string_view default_font_stack = "Satoshi,Inter,system-ui,sans-serif";
// Used in both the @font-face rule and the --font value; the two must agree or the inlined font is
// not applied.
constexpr std::string_view inlined_family = "ZelkTheme";
constexpr std::size_t max_families = 8;
constexpr std::size_t max_family_bytes = 64;

bool is_letter_or_digit(char32_t cp) {
  if (text::is_alphabetic(cp)) return true;
  const auto category = u_charType(static_cast<UChar32>(cp));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

// Letters, digits and the given ASCII characters only.
bool only_letters_digits_and(std::string_view s, std::string_view extra) {
  for (char32_t cp : text::decode_utf8_lossy(s)) {
    // Without the ASCII test the cast would cut wider code points down: U+202D, a direction
    // control, would become 0x2D and pass as a hyphen.
    if (cp < 0x80 && extra.find(static_cast<char>(cp)) != std::string_view::npos) continue;
    if (!is_letter_or_digit(cp)) return false;
  }
  return true;
}

std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return s;
}

// Comments do not nest; an unclosed one takes the rest of the text.
std::string without_comments(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (;;) {
    const auto open = s.find("/*");
    if (open == std::string_view::npos) {
      out += s;
      return out;
    }
    out += s.substr(0, open);
    const auto close = s.find("*/", open + 2);
    if (close == std::string_view::npos) return out;
    s.remove_prefix(close + 2);
  }
}

std::optional<std::string_view> font_media_type(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string ext = text::ascii_lower(file_name.substr(dot + 1));
  if (ext == "ttf") return "font/ttf";
  if (ext == "otf") return "font/otf";
  if (ext == "woff") return "font/woff";
  if (ext == "woff2") return "font/woff2";
  return std::nullopt;
}

// font_face and the --font entry describe the same choice and change together in take_font. For a
// variable given twice, the last accepted value stays.
struct Reading {
  ThemeDeclarations declarations;
  std::string font_face;
  std::uint64_t ignored = 0;
};

// A "--font" value: a font file of the theme's folder, inlined, or a list of
// family names. False when it is refused; then nothing changes.
bool take_font(Reading& r, std::string_view value, const FontReader& read_font) {
  if (value.size() >= 5 && value.starts_with("url(") && value.ends_with(')')) {
    // For url('a.ttf'), 12 bytes, this takes the 7 bytes after the bracket and strips the quotes,
    // leaving a.ttf.
    const std::string_view name = strip_quotes(trim_view(value.substr(4, value.size() - 5)));
    // No separator or drive colon passes, so the file lies in the theme's folder.
    if (name.empty() || name.front() == '.' || !only_letters_digits_and(name, " -._")) return false;
    const auto type = font_media_type(name);
    if (!type) return false;
    // Read last, once the name and extension are accepted, and before r is touched, so a missing
    // or oversized file leaves an earlier font in place.
    const auto bytes = read_font(name);
    if (!bytes) return false;
    r.font_face = "@font-face{font-family:\"" + std::string(inlined_family) +
                  "\";src:url(\"data:" + std::string(*type) + ";base64," + text::base64_encode(*bytes) +
                  "\");font-weight:100 900;font-display:swap}\n";
    r.declarations["--font"] = "\"" + std::string(inlined_family) + "\"," + std::string(default_font_stack);
    return true;
  }
  std::vector<std::string_view> families;
  for (std::size_t start = 0;;) {
    const auto comma = value.find(',', start);
    const std::string_view part = value.substr(start, comma == std::string_view::npos ? value.npos : comma - start);
    families.push_back(trim_view(strip_quotes(trim_view(part))));
    if (families.size() > max_families) return false;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::string stored;
  for (std::string_view family : families) {
    // An empty entry, as in "A,,B" or an empty value, refuses the whole list. Since stored is
    // separate from r, a bad last name leaves no partial result.
    if (family.empty() || family.size() > max_family_bytes || !only_letters_digits_and(family, "- ")) return false;
    stored += "\"" + std::string(family) + "\",";
  }
  r.declarations["--font"] = stored + std::string(default_font_stack);
  // Drops the face of an earlier url() font, which the new family list no longer names.
  r.font_face.clear();
  return true;
}

bool take_declaration(Reading& r, std::string_view piece, const FontReader& read_font) {
  const auto colon = piece.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = trim_view(piece.substr(0, colon));
  const std::string_view value = trim_view(piece.substr(colon + 1));
  if (!is_known_variable(name)) return false;
  if (name == "--font") return take_font(r, value, read_font);
  if (name.starts_with("--lava-")) {
    // Seven characters means #RRGGBB: short forms, alpha and references, accepted for other
    // colours, are refused for these.
    if (!is_hex_colour(value) || value.size() != 7) return false;
    r.declarations.insert_or_assign(std::string(name), std::string(value));
    return true;
  }
  if (is_hex_colour(value)) {
    r.declarations.insert_or_assign(std::string(name), std::string(value));
    return true;
  }
  const auto target = reference_target(value);
  if (!target) return false;
  // Rebuilt from the table's spelling, so "var( --pink )" is stored as "var(--pink)".
  r.declarations.insert_or_assign(std::string(name), "var(" + std::string(*target) + ")");
  return true;
}

std::string build_css(const Reading& r) {
  std::string css = r.font_face + ":root{";
  for (const auto& [name, value] : r.declarations) css += name + ":" + value + ";";
  return css + "}";
}

ThemeSheet refused(std::string_view text, std::uint64_t ignored) {
  return ThemeSheet{std::nullopt, std::nullopt, ignored, std::string(text)};
}

}  // namespace

ThemeSheet theme_sheet_from_bytes(std::string_view bytes, const FontReader& read_font) {
  const std::string decoded = text::lossy_utf8(bytes);
  std::string_view rest = decoded;
  while (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  // Comments go before the cutting, since a brace or semicolon inside one would otherwise split a
  // declaration.
  const std::string sheet = without_comments(rest);

  Reading r;
  std::size_t start = 0;
  for (;;) {
    // ":root{--bg:#111;--x:1}" gives :root, --bg:#111, --x:1 and an empty piece; the unknown --x
    // makes ignored 1. Blocks are not tracked, so declarations under another selector are still
    // taken, while the selector itself counts as ignored.
    const auto cut = sheet.find_first_of("{};", start);
    const std::string_view piece =
        trim_view(std::string_view(sheet).substr(start, cut == std::string::npos ? sheet.npos : cut - start));
    if (!piece.empty() && piece != ":root" && !take_declaration(r, piece, read_font)) ++r.ignored;
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  if (!theme_is_readable(r.declarations)) return refused(ink_unreadable_text, r.ignored);
  return ThemeSheet{std::nullopt, build_css(r), r.ignored, std::nullopt};
}

Result<std::optional<ThemeSheet>> load_theme_css() {
  const auto data = ZELK_TRY(platform::data_folder());
  const std::string name = settings::load_launcher_settings(data).theme;
  if (name.empty() || name == builtin_theme) return std::optional<ThemeSheet>();
  // The name comes from the settings, so it is checked before it becomes part of a path.
  if (!is_theme_id(name)) return std::optional<ThemeSheet>(refused(sheet_unreadable_text, 0));
  const auto folder = themes_folder(data) / name;
  const auto bytes = read_theme_file(folder, "theme.css", theme_sheet_limit);
  if (!bytes) return std::optional<ThemeSheet>(refused(sheet_unreadable_text, 0));
  // Holds folder by reference, which works because the reader is used during the call below and
  // not kept.
  const FontReader read_font = [&folder](std::string_view file) {
    return read_theme_file(folder, file, font_file_limit);
  };
  return std::optional<ThemeSheet>(theme_sheet_from_bytes(*bytes, read_font));
}

Json theme_sheet_to_json(const ThemeSheet& sheet) {
  auto text_or_null = [](const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); };
  Json j = Json::object();
  j["href"] = text_or_null(sheet.href);
  j["css"] = text_or_null(sheet.css);
  j["ignored"] = sheet.ignored;
  j["error"] = text_or_null(sheet.error);
  return j;
}

}  // namespace zelk::themes
