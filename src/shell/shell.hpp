#pragma once
// The web-view shell: GTK 3 windows by label, each with its own WebKit web view
// and content manager, the app's scheme, the script bridge, events, and the
// window work the rest of the program asks for through AppHandle.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/app.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "shell/context.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace zelk::shell {

// One call from a page: the calling window, the command and its arguments.
struct Invocation {
  std::string label;
  std::string name;
  Json args = Json::object();
  // Exactly once, from any thread: ok with a JSON text, or the error text.
  std::function<void(bool ok, std::string body)> respond;
};

// True when the handler took the call (it then answers it); false rejects it with
// "Command NAME not found".
using InvokeHandler = std::function<bool(Invocation call)>;
// Run once on the main thread when the event loop is ready.
using SetupHook = std::function<Status(AppHandle& app)>;

// At most this many calls of one window wait for their answer; more are refused.
inline constexpr int max_pending_calls = 512;

class Shell final : public AppHandle {
 public:
  // Opens the display (GDK's x11 backend), registers the scheme and builds the
  // window "main" hidden. Call on the thread that will run the loop; once per process.
  static Result<Shell*> build(ShellContext context, SetupHook setup, InvokeHandler invoke);

  // Runs the set-up hook, then the event loop until "main" is closed or quit()
  // is called. The exit code: 0, quit()'s, or 101 when the hook failed.
  int run();
  // Ends run() with this exit code (from any thread).
  void quit(int code);

  // AppHandle.
  bool emit(std::string_view event, std::string_view label, const Json& payload) override;
  bool show_window(std::string_view label) override;
  std::optional<std::string> pick_file(const std::string& title, const FileFilter& filter) override;
  bool has_window(std::string_view label) override;
  bool build_window(const WindowSpec& spec) override;
  std::optional<Monitor> primary_monitor() override;
  void set_window_size(std::string_view label, std::uint32_t width, std::uint32_t height) override;
  void set_window_position(std::string_view label, std::int32_t x, std::int32_t y) override;
  void set_ignore_cursor_events(std::string_view label, bool ignore) override;
  void set_window_outline(std::string_view label, const RoundedRect& outline) override;
  void show_window_inactive(std::string_view label) override;
  void hide_window(std::string_view label) override;
  void set_webview_visible(std::string_view label, bool visible) override;
  void focus_window(std::string_view label) override;
  std::optional<Point> outer_position(std::string_view label) override;
  std::optional<Size> outer_size(std::string_view label) override;
  std::optional<double> scale_factor(std::string_view label) override;
  bool request_exit(int code) override;

  // Main thread only: the GTK window and web view of a label, or null.
  GtkWidget* window_widget(std::string_view label);
  WebKitWebView* web_view(std::string_view label);

  struct Impl;

 private:
  explicit Shell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelk::shell
