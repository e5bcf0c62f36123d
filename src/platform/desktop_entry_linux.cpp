/*
 * Finds the user's data folders, installs the icon and writes the Desktop Entry file. Text values
 * go through desktop_string_value; the program path is first quoted for Exec=, then escaped the
 * same way, so the two layers must stay in that order. Icon and entry files are replaced through
 * the atomic writer, and failures come back as Result or Status.
 */
#include "platform/desktop_entry.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdlib>
#include <optional>
#include <system_error>

#include "base/files.hpp"

namespace zelk::platform {

Result<std::filesystem::path> user_data_home() {
  // A relative or empty value is skipped as if unset, and HOME is tried next.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return std::filesystem::path(x);
  if (const char* h = std::getenv("HOME"); h && h[0] != '\0') return std::filesystem::path(h) / ".local" / "share";
  return fail("la variable HOME n’est pas définie");
}

Result<std::filesystem::path> applications_folder() {
  auto home = ZELK_TRY(user_data_home());
  return home / "applications";
}

Result<std::filesystem::path> user_icon_theme_folder() {
  auto home = ZELK_TRY(user_data_home());
  return home / "icons" / "hicolor";
}

namespace {

constexpr int icon_pixels = 256;

// Cairo may deliver the PNG in several pieces, so each is appended to the string that closure
// points to.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The SVG drawn into a square of `pixels`, as PNG bytes; nothing when it does not render.
std::optional<std::string> render_png(std::string_view svg, int pixels) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!handle) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
  cairo_t* cr = cairo_create(surface);
  // The viewport makes librsvg scale the drawing to fit the square, whatever size the SVG
  // declares, with its proportions kept.
  const RsvgRectangle viewport{0, 0, static_cast<double>(pixels), static_cast<double>(pixels)};
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  if (error) g_error_free(error);
  cairo_destroy(cr);
  std::string png;
  // drawn is tested first, so a failed render never yields the PNG of a blank surface.
  const bool written = drawn && cairo_surface_write_to_png_stream(surface, append_png, &png) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  if (!written) return std::nullopt;
  return png;
}

}  // namespace

Status install_app_icon(const std::filesystem::path& theme_folder, std::string_view name, std::string_view svg) {
  // Rendered before any folder is made, so a bad SVG leaves the disk untouched.
  auto png = render_png(svg, icon_pixels);
  if (!png) return fail("the icon does not render");
  const std::string stem(name);
  const auto scalable = theme_folder / "scalable" / "apps";
  const auto sized = theme_folder / "256x256" / "apps";
  std::error_code ec;
  for (const auto& folder : {scalable, sized}) {
    // A folder that already exists is not an error, so installing again works.
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(ec.message());
  }
  ZELK_TRY_STATUS(files::write_file_atomic(scalable / (stem + ".svg"), std::string(svg)));
  return files::write_file_atomic(sized / (stem + ".png"), *png);
}

// Reads line by line and remembers whether the current group is the main one. "Icon = zelk" counts
// there, an empty "Icon=" does not, and the same key under another group is ignored.
bool desktop_entry_has_icon(std::string_view text) {
  bool in_group = false;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may have no line feed. Without this test npos + 1 would wrap to 0, give the
    // whole text back and loop forever.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('[')) {
      // Any other group header clears the flag, so an icon set for a desktop action is not taken
      // for the entry's own.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_group || !line.starts_with("Icon")) continue;
    // The key is "Icon", then optional blanks, then '=' and a value.
    std::string_view rest = line.substr(4);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // Turns away longer keys that share the prefix, such as "Icon[fr]" or "IconName".
    if (!rest.starts_with('=')) continue;
    rest.remove_prefix(1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (!rest.empty()) return true;
  }
  return false;
}

std::string desktop_string_value(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        // Readers drop blanks after the equals sign, so only a space at index 0 needs the escape;
        // later ones stay plain.
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The argument a$b is first quoted as "a\$b", then the backslash is doubled for the file: "a\\$b".
// A single backslash therefore ends up as four.
std::string desktop_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    // A lone percent sign would start a field code in Exec=, so 50% is written as 50%%.
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  // The string escapes are undone first when the file is read, then the quoting.
  return desktop_string_value(quoted);
}

std::string desktop_exec_value(std::string_view program) {
  if (program.find('%') == std::string_view::npos) return desktop_exec_argument(program);
  // sh -c takes the word after its script as $0, so the path is never parsed as shell code, and
  // exec replaces the shell with the program.
  return desktop_exec_argument("sh") + " " + desktop_exec_argument("-c") + " " + desktop_exec_argument("exec \"$0\"") +
         " " + desktop_exec_argument(program);
}

// Each caller-supplied value is escaped, so a line feed in a name becomes \n within its line and
// cannot begin a new key.
std::string desktop_entry_text(const DesktopEntry& e) {
  std::string t = "[Desktop Entry]\n";
  t += "Type=Application\n";
  t += "Version=1.0\n";
  t += "Name=" + desktop_string_value(e.name) + "\n";
  t += "Comment=" + desktop_string_value(e.comment) + "\n";
  t += "Exec=" + desktop_exec_value(e.program) + "\n";
  t += "Path=" + desktop_string_value(e.working_directory) + "\n";
  if (!e.icon.empty()) t += "Icon=" + desktop_string_value(e.icon) + "\n";
  if (!e.startup_wm_class.empty()) t += "StartupWMClass=" + desktop_string_value(e.startup_wm_class) + "\n";
  t += "Terminal=false\n";
  t += "Categories=Game;\n";
  return t;
}

Status write_desktop_entry(const std::filesystem::path& file, const DesktopEntry& entry) {
  return files::write_file_atomic(file, desktop_entry_text(entry));
}

}  // namespace zelk::platform
