#pragma once
// What the modules need of the running application: events to a window's page,
// and window work done on the main thread. The shell implements it; tests and
// the headless tool give their own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace zelk {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Delivers an event to the page of the window `label`; never waits for the page.
  // False when the name is not valid or no window has the label.
  virtual bool emit(std::string_view event, std::string_view label, const Json& payload) = 0;
  // Shows (and presents) a window; false when there is none with that label.
  virtual bool show_window(std::string_view label) = 0;

  // The native file-open dialog with one named filter (extensions without the dot,
  // matched without regard to case). Called from a worker thread: the dialog runs
  // on the main thread and this waits for it. nullopt when the user cancels.
  struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
    // Also shows files that carry an execute permission bit: Linux programs have no
    // extension of their own. A dialog applies this through file_filter_accepts.
    bool executables = false;
  };
  virtual std::optional<std::string> pick_file(const std::string& title, const FileFilter& filter) = 0;

  // Window work for windows built while the program runs (the notice window).
  // Every default does nothing, so handles that have no windows need not care.

  // Whether a window with this label exists. Safe from any thread and while any
  // lock is held: it never waits for the main thread.
  virtual bool has_window(std::string_view label) {
    (void)label;
    return false;
  }

  struct WindowSpec {
    std::string label;
    std::string page;  // a path of the embedded front-end, "notify.html"
    std::string title;
    std::uint32_t width = 0;  // logical pixels
    std::uint32_t height = 0;
    bool resizable = true;
    bool transparent = false;  // the window and its web view
    bool decorations = true;
    bool always_on_top = false;
    bool focusable = true;  // false: never takes the focus, not even when shown
    bool skip_taskbar = false;
    bool shadow = true;
  };
  // Builds a hidden window on the main thread and waits for it; false when it
  // could not be built (or one with that label exists already).
  virtual bool build_window(const WindowSpec& spec) {
    (void)spec;
    return false;
  }

  struct Monitor {
    std::int32_t x = 0, y = 0;  // physical pixels, the whole monitor
    std::uint32_t width = 0, height = 0;
    std::int32_t work_x = 0, work_y = 0;
    std::uint32_t work_width = 0, work_height = 0;
    double scale = 1.0;
  };
  // The monitor holding the screen point (0, 0); waits for the main thread.
  virtual std::optional<Monitor> primary_monitor() { return std::nullopt; }

  // Requests posted to the main thread without waiting, carried out in the order
  // sent; a request for a missing window is dropped.
  virtual void set_window_size(std::string_view label, std::uint32_t width, std::uint32_t height) {
    (void)label, (void)width, (void)height;
  }
  virtual void set_window_position(std::string_view label, std::int32_t x, std::int32_t y) {
    (void)label, (void)x, (void)y;
  }
  // On: clicks pass through the window to what lies beneath.
  virtual void set_ignore_cursor_events(std::string_view label, bool ignore) { (void)label, (void)ignore; }
  // The part of a transparent window that shows, in its own logical pixels. Where
  // the screen has no compositor, transparency shows black: the window is then
  // cut to this outline. With a compositor it keeps its whole rectangle.
  struct RoundedRect {
    double x = 0, y = 0, width = 0, height = 0, radius = 0;
  };
  virtual void set_window_outline(std::string_view label, const RoundedRect& outline) { (void)label, (void)outline; }
  // Shows the window above the others without giving it the focus.
  virtual void show_window_inactive(std::string_view label) { (void)label; }
  virtual void hide_window(std::string_view label) { (void)label; }
  virtual void set_webview_visible(std::string_view label, bool visible) { (void)label, (void)visible; }
  // Brings the window to the foreground, only when it is visible, not minimised
  // and not already there.
  virtual void focus_window(std::string_view label) { (void)label; }

  // A window's full outer rectangle (decorations included) and its scale factor,
  // in physical pixels; the main thread answers while the caller waits. nullopt
  // when there is no such window.
  struct Point {
    std::int32_t x = 0, y = 0;
  };
  struct Size {
    std::uint32_t width = 0, height = 0;
  };
  virtual std::optional<Point> outer_position(std::string_view label) {
    (void)label;
    return std::nullopt;
  }
  virtual std::optional<Size> outer_size(std::string_view label) {
    (void)label;
    return std::nullopt;
  }
  virtual std::optional<double> scale_factor(std::string_view label) {
    (void)label;
    return std::nullopt;
  }

  // Asks the event loop to end the application with this exit code; false when
  // the request could not be delivered (the caller then ends the process itself).
  virtual bool request_exit(int code) {
    (void)code;
    return false;
  }
};

// Whether a file dialog shows `path` under `filter`: its extension (after the last
// dot of the file name) equals one of the filter's without regard to ASCII case, or
// the filter takes executables and the path is a regular file with an execute bit.
bool file_filter_accepts(const AppHandle::FileFilter& filter, const std::string& path);

// Event names are letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace zelk
