#pragma once
#include <filesystem>
// What GUI tests need around the real shell: a display, the WebKit sandbox off
// (tests run as root), stepping the main loop, and running page script.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;
typedef struct _GdkPixbuf GdkPixbuf;

namespace zelk::app {
struct Works;
}
namespace zelk::shell {
class Shell;
}

namespace zelk::testing {

class TempHome;

// Sets up the environment before the shell is built: starts an Xvfb when no
// DISPLAY is given, forces x11 and switches WebKit's sandbox off for this process.
void prepare_gui_environment();

// Runs the main loop until `done` or the time is up; the result of `done`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
void pump_for(std::chrono::milliseconds time);

// Evaluates script in the page and gives its value as a string ("" on failure).
std::string run_js(WebKitWebView* view, const std::string& script);

// Runs `body` in the page as the body of an async function, which may await, and
// gives its value as a string ("" on failure or for null).
std::string run_async_js(WebKitWebView* view, const std::string& body);

// The first statement of a body for run_async_js that reads the main page's state:
// the page's own module, reached by an import.
inline constexpr const char* kPageState =
    "const { state } = await import(new URL('/js/shell.js', location.href).href);";

// Waits until the view has finished loading its page.
bool wait_loaded(WebKitWebView* view);

// Waits (at most 5 s) until the window is seen and the screen's entrance has
// ended, so that a screenshot shows the screen and not its first frames.
bool wait_entrance_done(WebKitWebView* view);

// The view's visible part as a PNG, for review, once its entrance has ended;
// the folders are made.
bool write_snapshot(WebKitWebView* view, const std::filesystem::path& path);

// The widget as the X server shows it (null when it cannot be read). The view's
// own snapshot paints the page again without its compositor, which flattens 3-D
// transforms and stacks their faces in document order; this is what users see.
GdkPixbuf* screen_grab(GtkWidget* widget);

// Where GUI tests leave their screenshots: the build folder's "screenshots".
std::filesystem::path screenshot_path(const std::string& name);

// Runs a program with extra environment variables and gives its exit status, or
// -1 when it could not be started or did not end normally.
int run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env);

// Runs `body` in a new user and network namespace where only a loopback that is
// down exists (the current test again, with a private session bus when one can
// be had), so nothing the page or the program does reaches a network. The test
// is skipped when this machine refuses new namespaces.
void run_isolated(const std::map<std::string, std::string>& env, const std::function<void()>& body);

std::vector<std::string> network_interfaces();

// A small cover picture, written with cairo so the file is a real PNG.
void write_cover(const std::filesystem::path& path, int width = 120, int height = 160);

// The data folder of a user with two games, "outer-wilds" started an hour ago
// and with a cover, "half-life-2" without; the intro and the sounds off.
void write_two_games(const TempHome& home);

// The program's shell and real dispatcher on the current data folder, with the
// set-up hook run without its background threads, and "main" reloaded under the
// problem probe. `adjust` may replace works the test cannot drive (the file
// dialog). Fails the test and gives null when the shell cannot be built.
shell::Shell* open_main_page(const std::function<void(app::Works&)>& adjust = {});

// Waits until the main page shows its home screen in the language `lang` (it may
// reload once for it) with the library's answer in.
bool wait_home_in(WebKitWebView* view, const std::string& lang);

// Everything the engine told the page about its own failures since the probe:
// script errors, failed loads, rejections, policy violations, console errors.
std::string page_problems(WebKitWebView* view);

}  // namespace zelk::testing
