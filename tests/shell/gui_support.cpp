#include "gui_support.hpp"

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <net/if.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "base/json.hpp"
#include "main/dispatch.hpp"
#include "main/shell_invoke.hpp"
#include "main/startup.hpp"
#include "main/works.hpp"
#include "shell/context.hpp"
#include "shell/shell.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace zelk::testing {
namespace {

pid_t xvfb_pid = 0;

void stop_xvfb() {
  if (xvfb_pid > 0) kill(xvfb_pid, SIGTERM);
}

// Starts Xvfb on `number`; true once it is ready there.
bool start_xvfb_on(int number) {
  // Xvfb tells on the pipe once it accepts clients, and closes it if the display
  // is taken.
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  // Its notes on a display already taken are of no use here.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string display = ":" + std::to_string(number);
  const char* argv[] = {"Xvfb", display.c_str(), "-displayfd", "3",   "-screen",
                        "0",    "1920x1080x24",  "-nolisten",  "tcp", nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  std::string told;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') told += c;
  close(fds[0]);
  if (told.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return false;
  }
  xvfb_pid = pid;
  std::atexit(stop_xvfb);
  setenv("DISPLAY", display.c_str(), 1);
  return true;
}

void start_xvfb() {
  // Each GUI test has a server of its own, dozens of them started and stopped in
  // one run. Xvfb's own choice would be the lowest free display, the one another
  // test's server has just left (and the private servers of other tests choose
  // from there too), so the display is chosen here, spread by the process id,
  // the next one tried when it is taken.
  const int first = static_cast<int>(getpid() % 700);
  for (int i = 0; i < 40; ++i) {
    if (start_xvfb_on(200 + (first + i) % 700)) return;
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
  // Blocking iterations wake for every event; the tick bounds how long a
  // condition changed by another thread waits to be seen.
  guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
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

namespace {

// What an evaluation in the page gave, once it has finished.
struct JsOutcome {
  bool done = false;
  std::string value;
};

// Keeps a finished evaluation's value as a string ("" for none, null or undefined).
void keep_js_value(JSCValue* v, GError* error, JsOutcome* out) {
  if (v) {
    if (!jsc_value_is_undefined(v) && !jsc_value_is_null(v)) {
      char* s = jsc_value_to_string(v);
      out->value = s ? s : "";
      g_free(s);
    }
    g_object_unref(v);
  }
  if (error) g_error_free(error);
  out->done = true;
}

}  // namespace

std::string run_js(WebKitWebView* view, const std::string& script) {
  JsOutcome out;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        keep_js_value(v, error, static_cast<JsOutcome*>(data));
      },
      &out);
  pump_until([&] { return out.done; });
  return out.value;
}

std::string run_async_js(WebKitWebView* view, const std::string& body) {
  JsOutcome out;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        keep_js_value(v, error, static_cast<JsOutcome*>(data));
      },
      &out);
  pump_until([&] { return out.done; });
  return out.value;
}

bool wait_loaded(WebKitWebView* view) {
  return pump_until([&] { return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr; });
}

namespace {

// The engine's own picture of the view's visible part; null when it has none.
cairo_surface_t* take_snapshot(WebKitWebView* view) {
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
  return out.surface;
}

// How far the grabbed pixels are from the snapshot's, read top row first or
// bottom row first, over a coarse grid of points (green channel only).
long grid_difference(GdkPixbuf* grab, cairo_surface_t* snap, bool flipped) {
  cairo_surface_flush(snap);
  const int w = std::min(gdk_pixbuf_get_width(grab), cairo_image_surface_get_width(snap));
  const int h = std::min(gdk_pixbuf_get_height(grab), cairo_image_surface_get_height(snap));
  const int gh = gdk_pixbuf_get_height(grab);
  const guchar* g = gdk_pixbuf_get_pixels(grab);
  const int g_stride = gdk_pixbuf_get_rowstride(grab), g_channels = gdk_pixbuf_get_n_channels(grab);
  const unsigned char* c = cairo_image_surface_get_data(snap);
  const int c_stride = cairo_image_surface_get_stride(snap);
  long total = 0;
  for (int y = h / 40; y < h; y += std::max(1, h / 20))
    for (int x = w / 40; x < w; x += std::max(1, w / 32)) {
      const int gy = flipped ? gh - 1 - y : y;
      total += std::abs(int(g[gy * g_stride + x * g_channels + 1]) - int(c[y * c_stride + x * 4 + 1]));
    }
  return total;
}

}  // namespace

bool wait_entrance_done(WebKitWebView* view) {
  // A window covered a moment by another test's window holds its animations
  // where they were, the entrance at its transparent start among them.
  return pump_until(
      [&] {
        return run_js(view,
                      "String(!document.documentElement.classList.contains('unseen') && document.getAnimations()"
                      ".every((a) => a.animationName !== 'rise' || a.playState === 'finished'))") == "true";
      },
      std::chrono::seconds(5));
}

bool write_snapshot(WebKitWebView* view, const std::filesystem::path& path) {
  wait_entrance_done(view);
  cairo_surface_t* surface = take_snapshot(view);
  if (!surface) return false;
  std::filesystem::create_directories(path.parent_path());
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

GdkPixbuf* screen_grab(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !gtk_widget_get_mapped(widget)) return nullptr;
  GtkAllocation box;
  gtk_widget_get_allocation(widget, &box);
  // A widget without a window of its own is drawn in its parent's, at its allocation.
  const bool own = gtk_widget_get_has_window(widget);
  GdkPixbuf* grab = gdk_pixbuf_get_from_window(window, own ? 0 : box.x, own ? 0 : box.y, box.width, box.height);
  if (!grab || !WEBKIT_IS_WEB_VIEW(widget)) return grab;
  // Under Xvfb, Mesa's software GL sometimes leaves a web view's pixels bottom
  // row first in the X server; the engine's own snapshot says which way is up.
  cairo_surface_t* snap = take_snapshot(WEBKIT_WEB_VIEW(widget));
  if (!snap) return grab;
  if (grid_difference(grab, snap, true) < grid_difference(grab, snap, false)) {
    GdkPixbuf* upright = gdk_pixbuf_flip(grab, FALSE);
    g_object_unref(grab);
    grab = upright;
  }
  cairo_surface_destroy(snap);
  return grab;
}

std::filesystem::path screenshot_path(const std::string& name) {
  return std::filesystem::path(ZELK_BINARY_DIR) / "screenshots" / name;
}

int run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos && extra_env.contains(entry.substr(0, eq))) continue;
    env_strings.push_back(std::move(entry));
  }
  for (auto& [k, v] : extra_env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argp[0], nullptr, nullptr, argp.data(), envp.data()) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

constexpr const char* isolated_flag = "ZELK_PAGE_TEST_ISOLATED";

bool have(const char* program) {
  return run_program({"sh", "-c", std::string("command -v ") + program + " >/dev/null"}, {}) == 0;
}

}  // namespace

void run_isolated(const std::map<std::string, std::string>& env, const std::function<void()>& body) {
  if (std::getenv(isolated_flag)) {
    body();
    return;
  }
  if (!have("unshare") || run_program({"unshare", "-rn", "true"}, {}) != 0) {
    GTEST_SKIP() << "no network namespace can be made here (unshare -rn is refused): the page test needs one";
  }
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> argv{"unshare", "-rn", "--"};
  if (have("dbus-run-session")) argv.insert(argv.end(), {"dbus-run-session", "--"});
  argv.insert(argv.end(), {self, std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()});
  auto with = env;
  with[isolated_flag] = "1";
  // Accessibility would look for a bus of the desktop, which is not here.
  with["NO_AT_BRIDGE"] = "1";
  EXPECT_EQ(run_program(argv, with), 0) << "the isolated run failed (its output is above)";
}

std::vector<std::string> network_interfaces() {
  std::vector<std::string> names;
  if (struct if_nameindex* list = if_nameindex()) {
    for (auto* i = list; i->if_index != 0; ++i) names.emplace_back(i->if_name);
    if_freenameindex(list);
  }
  return names;
}

void write_cover(const std::filesystem::path& path, int width, int height) {
  std::filesystem::create_directories(path.parent_path());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, width, height);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.95, 0.45, 0.2);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.25, 0.1, 0.45);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

void write_two_games(const TempHome& home) {
  namespace fs = std::filesystem;
  fs::path data = home.data_folder();
  fs::path games = home.root() / "games";
  write_file(games / "hl2" / "hl2.exe", "MZ");
  write_file(games / "outer-wilds" / "OuterWilds", "#!/bin/sh\n");
  write_cover(data / "zelk-library" / "covers" / "outer-wilds.png");
  auto now = static_cast<std::uint64_t>(std::time(nullptr));
  Json list = Json::array();
  Json a = Json::object();
  a["id"] = "half-life-2";
  a["name"] = "Half-Life 2";
  a["exe"] = (games / "hl2" / "hl2.exe").string();
  a["cover"] = "";
  a["added"] = now - 86400 * 10;
  a["last"] = now - 86400 * 3;
  list.push_back(a);
  Json b = Json::object();
  b["id"] = "outer-wilds";
  b["name"] = "Outer Wilds";
  b["exe"] = (games / "outer-wilds" / "OuterWilds").string();
  b["cover"] = "outer-wilds.png";
  b["added"] = now - 86400 * 5;
  b["last"] = now - 3600;
  list.push_back(b);
  Json root = Json::object();
  root["games"] = list;
  write_file(data / "zelk-library" / "library.json", write_json(root));
  write_file(data / "zelk-launcher.json",
             R"({"intro":false,"sounds":false,"notice_place":"right","notice_size":"medium",)"
             R"("hover":true,"discord":false,"discord_app":"","theme":"zelk"})");
}

namespace {

// Installed before the page's own scripts; see page_problems.
constexpr const char* problem_probe = R"JS((function () {
  const problems = [];
  Object.defineProperty(window, '__zelkProblems', { value: problems });
  addEventListener('error', (e) => {
    const t = e.target;
    problems.push(t && t !== window ? 'failed load: ' + (t.src || t.href || t.tagName) : 'script error: ' + e.message + ' at ' + e.filename + ':' + e.lineno);
  }, true);
  addEventListener('unhandledrejection', (e) => problems.push('unhandled rejection: ' + String(e.reason)));
  document.addEventListener('securitypolicyviolation', (e) => problems.push('policy violation: ' + e.violatedDirective + ' ' + e.blockedURI));
  const error = console.error;
  console.error = function (...a) { problems.push('console error: ' + a.join(' ')); return error.apply(this, a); };
})();)JS";

// Lives until the process ends, as the program's own works do.
app::Works* page_works = nullptr;

}  // namespace

shell::Shell* open_main_page(const std::function<void(app::Works&)>& adjust) {
  prepare_gui_environment();
  auto invoke = [](shell::Invocation call) { return app::dispatch_invocation(std::move(call), page_works); };
  shell::ShellContext context = shell::build_shell_context();
  app::add_page_routes(context);
  auto built = shell::Shell::build(std::move(context), nullptr, invoke);
  EXPECT_TRUE(built) << built.error();
  if (!built) return nullptr;
  shell::Shell* shell = *built;
  page_works = new app::Works(app::make_works(*shell));
  if (adjust) adjust(*page_works);
  // The hook as the program runs it, without the background threads: with the
  // intro off it shows "main" itself.
  auto started = app::start_workers_with(*shell, app::WorkerTable{});
  EXPECT_TRUE(started) << started.error();
  if (!started) return nullptr;

  WebKitWebView* view = shell->web_view("main");
  WebKitUserScript* probe = webkit_user_script_new(problem_probe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), probe);
  webkit_user_script_unref(probe);
  // The first load began before the probe was there.
  webkit_web_view_reload(view);
  return shell;
}

std::string page_problems(WebKitWebView* view) {
  return run_js(view, "window.__zelkProblems ? window.__zelkProblems.join('\\n') : 'no probe'");
}

bool wait_home_in(WebKitWebView* view, const std::string& lang) {
  const std::string settled = std::string("try { ") + kPageState + " return document.documentElement.lang === '" +
                              lang + "' && window.__zelkProblems && document.querySelector('#main .hero')" +
                              " && state.library ? 'yes' : ''; } catch (e) { return ''; }";
  return pump_until([&] { return !webkit_web_view_is_loading(view) && run_async_js(view, settled) == "yes"; },
                    std::chrono::seconds(30));
}

}  // namespace zelk::testing
