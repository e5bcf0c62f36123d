#include "gui_support.hpp"

#include <gtk/gtk.h>
#include <fcntl.h>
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
  // Xvfb picks a free display itself and tells it through -displayfd, so tests
  // that start at the same moment never race for one.
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  // Its notes on the displays it skipped are of no use here.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return;
  }
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    return;
  }
  xvfb_pid = pid;
  std::atexit(stop_xvfb);
  setenv("DISPLAY", (":" + number).c_str(), 1);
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
  // Blocking iterations wake for every event; the tick bounds how long a
  // condition changed by another thread waits to be seen.
  guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = true;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      met = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return met;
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

bool write_snapshot(WebKitWebView* view, const std::filesystem::path& path) {
  struct Out {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  } out;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Out*>(data);
        o->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        o->done = true;
      },
      &out);
  pump_until([&] { return out.done; });
  if (!out.surface) return false;
  std::filesystem::create_directories(path.parent_path());
  bool ok = cairo_surface_write_to_png(out.surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(out.surface);
  return ok;
}

std::filesystem::path screenshot_path(const std::string& name) {
  return std::filesystem::path(ZELK_BINARY_DIR) / "screenshots" / name;
}

}  // namespace zelk::testing
