#pragma once
#include <filesystem>
// What GUI tests need around the real shell: a display, the WebKit sandbox off
// (tests run as root), stepping the main loop, and running page script.
#include <chrono>
#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace zelk::testing {

// Sets up the environment before the shell is built: starts an Xvfb when no
// DISPLAY is given, forces x11 and switches WebKit's sandbox off for this process.
void prepare_gui_environment();

// Runs the main loop until `done` or the time is up; the result of `done`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
void pump_for(std::chrono::milliseconds time);

// Evaluates script in the page and gives its value as a string ("" on failure).
std::string run_js(WebKitWebView* view, const std::string& script);

// Waits until the view has finished loading its page.
bool wait_loaded(WebKitWebView* view);

// The view's visible part as a PNG, for review; the folders are made.
bool write_snapshot(WebKitWebView* view, const std::filesystem::path& path);

// Where GUI tests leave their screenshots: the build folder's "screenshots".
std::filesystem::path screenshot_path(const std::string& name);

}  // namespace zelk::testing
