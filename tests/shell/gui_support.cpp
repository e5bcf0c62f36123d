#include "gui_support.hpp"

#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace zelk::testing {
namespace {

pid_t xvfb_pid = 0;

void stop_xvfb() {
  if (xvfb_pid > 0) kill(xvfb_pid, SIGTERM);
}

void start_xvfb() {
  for (int n = 150; n < 250; ++n) {
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    struct stat st {};
    if (stat(lock.c_str(), &st) == 0) continue;
    std::string display = ":" + std::to_string(n);
    const char* argv[] = {"Xvfb", display.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return;
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    for (int i = 0; i < 100; ++i) {
      if (stat(socket.c_str(), &st) == 0) {
        xvfb_pid = pid;
        std::atexit(stop_xvfb);
        setenv("DISPLAY", display.c_str(), 1);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
  }
}

}  // namespace

void prepare_gui_environment() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) start_xvfb();
  setenv("GDK_BACKEND", "x11", 1);
  // Tests only: root cannot run WebKit's sandbox here.
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void pump_for(std::chrono::milliseconds time) {
  auto end = std::chrono::steady_clock::now() + time;
  pump_until([&] { return std::chrono::steady_clock::now() > end; }, time + std::chrono::seconds(1));
}

std::string run_js(WebKitWebView* view, const std::string& script) {
  struct Out {
    bool done = false;
    std::string value;
  } out;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Out*>(data);
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (v) {
          if (!jsc_value_is_undefined(v) && !jsc_value_is_null(v)) {
            char* s = jsc_value_to_string(v);
            o->value = s ? s : "";
            g_free(s);
          }
          g_object_unref(v);
        }
        if (error) g_error_free(error);
        o->done = true;
      },
      &out);
  pump_until([&] { return out.done; });
  return out.value;
}

bool wait_loaded(WebKitWebView* view) {
  return pump_until([&] { return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr; });
}

}  // namespace zelk::testing
