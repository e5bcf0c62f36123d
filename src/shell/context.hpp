#pragma once
// The shell's configuration, fixed at build time and turned into one value at
// start-up: identity, the window "main", the served files and their policy.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "shell/assets.hpp"

namespace zelk::shell {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct MainWindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title = "Zelk";
  int width = 1280;
  int height = 820;
  int min_width = 960;
  int min_height = 640;
  bool centred = true;
  bool visible = false;
  bool decorations = false;
  Rgba background{0x0E, 0x10, 0x14, 255};
};

// The start and minimum sizes of "main" in logical pixels.
struct MainWindowSize {
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
};
// The configured sizes where the monitor's work area (logical pixels) holds them;
// on a smaller one, none larger than the work area: a window bigger than the
// screen would hide its own controls, even maximised. An unknown area (0) keeps
// the configured sizes.
MainWindowSize fit_main_window(const MainWindowConfig& config, int work_width, int work_height);

// What the scheme handler serves for a request path ("/index.html").
using AssetResolver = std::function<std::optional<ServedFile>(std::string_view path)>;

// A file served from the disk rather than from the table: the shell owns the
// open file from then on and reads it off the main thread.
struct DiskFile {
  files::PlainFile file;
  std::string media_type;
};

// Paths that start with `prefix` ("/covers/") are the route's alone: `open` gets
// the rest of the path, and nothing from it is a 404. The table is not asked.
struct DynamicRoute {
  std::string prefix;
  std::function<std::optional<DiskFile>(std::string_view rest)> open;
};

struct ShellContext {
  std::string product_name = "Zelk";
  std::string version;
  std::string identifier = "fr.zelk.launcher";
  std::string description = "Zelk: a community app for games (library, achievements)";
  MainWindowConfig main_window;
  AssetResolver assets;
  std::vector<DynamicRoute> routes;
  // The windows' default icon (the logo); empty when there is none.
  std::string icon_svg;
};

// The program's context: the embedded table, the version "0.19.14".
ShellContext build_shell_context();

// The app's own origin; pages of any other origin get no script interface and
// may not be navigated to.
inline constexpr std::string_view app_scheme = "zelk";
inline constexpr std::string_view app_origin = "zelk://localhost";
bool is_app_url(std::string_view url);

}  // namespace zelk::shell
