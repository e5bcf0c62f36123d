// The real program started with the intro on, on a private X server: with a
// compositing manager the splash window lies over "main" and goes, and "main" is
// shown and focused; without one the splash is skipped and "main" shown at once.
// The program runs in a network namespace of its own, so nothing reaches out.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool...) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_home.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A process of the test's own, ended (by its id) when the object goes.
class Child {
 public:
  // `log`, when given, takes what the program writes to its standard error.
  Child(std::vector<std::string> argv, const std::vector<std::string>& extra_env, int out_fd = -1,
        const std::string& log = "") {
    // The given variables replace the inherited ones (DISPLAY above all).
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      bool replaced = std::any_of(extra_env.begin(), extra_env.end(), [&](const std::string& x) {
        return entry.substr(0, entry.find('=') + 1) == std::string_view(x).substr(0, x.find('=') + 1);
      });
      if (!replaced) env.emplace_back(entry);
    }
    for (const auto& e : extra_env) env.push_back(e);
    std::vector<char*> envp, argp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, out_fd, 3);
    }
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.empty() ? "/dev/null" : log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Its own process group, so the programs it starts go with it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    if (posix_spawnp(&pid_, argp[0], &actions, &attr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  // A child already waited for is not signalled: its number, and its group's,
  // may belong to another program by now (pids wrap quickly on a busy machine).
  ~Child() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(-pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(20ms);
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool running() {
    if (pid_ <= 0 || reaped_) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    reaped_ = true;
    return false;
  }
  // Waits for the child's end and gives its exit status, or -1.
  int wait() {
    if (pid_ <= 0 || reaped_) return -1;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

int run(std::vector<std::string> argv) {
  Child c(std::move(argv), {});
  return c.wait();
}

bool have(const std::string& program) { return run({"sh", "-c", "command -v " + program + " >/dev/null"}) == 0; }

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A private X server; Xvfb picks a free display and tells it on a pipe.
struct Server {
  std::unique_ptr<Child> xvfb;
  std::string display;
  Display* x = nullptr;

  Server() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    xvfb = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
        std::vector<std::string>{}, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    display = ":" + number;
    // Windows come and go while they are looked at: an error on one that has just
    // gone is no failure (Xlib's own handler would end the test process).
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    x = XOpenDisplay(display.c_str());
  }
  ~Server() {
    if (x) XCloseDisplay(x);
  }
};

std::string text_property(Display* x, Window w, Atom property) {
  XTextProperty p{};
  if (!XGetTextProperty(x, w, &p, property) || !p.value) return {};
  std::string s(reinterpret_cast<char*>(p.value), p.nitems);
  XFree(p.value);
  return s;
}

struct Seen {
  Window id = 0;
  XWindowAttributes attributes{};
};

// The viewable top-level window whose name (or class) is `name`.
std::optional<Seen> find_window(Display* x, const std::string& name, bool by_class) {
  Window root_return = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root_return, &parent, &children, &count)) return std::nullopt;
  std::optional<Seen> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable) continue;
    std::string got;
    if (by_class) {
      XClassHint hint{};
      if (XGetClassHint(x, children[i], &hint)) {
        got = hint.res_name ? hint.res_name : "";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
      }
    } else {
      got = text_property(x, children[i], XA_WM_NAME);
    }
    if (got == name) found = Seen{children[i], a};
  }
  if (children) XFree(children);
  return found;
}

std::optional<Seen> splash_window(Display* x) { return find_window(x, "ZelkSplash", false); }
std::optional<Seen> main_window(Display* x) {
  auto w = find_window(x, "zelk", true);
  if (w && w->attributes.override_redirect) return std::nullopt;
  return w;
}

bool has_focus(Display* x, Window main) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  // The focus may sit on a child of the toplevel (GDK's focus window).
  for (Window w = focus; w && w != PointerRoot && w != DefaultRootWindow(x);) {
    if (w == main) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(x, w, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    w = parent;
  }
  return false;
}

void screenshot(Display* x, const std::string& name) {
  XWindowAttributes root{};
  XGetWindowAttributes(x, DefaultRootWindow(x), &root);
  XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, root.width, root.height, AllPlanes, ZPixmap);
  if (!image) return;
  if (image->bits_per_pixel == 32) {
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image->data), CAIRO_FORMAT_RGB24,
                                            root.width, root.height, image->bytes_per_line);
    cairo_surface_write_to_png(s, (fs::path(ZELK_BINARY_DIR) / name).c_str());
    cairo_surface_destroy(s);
  }
  XDestroyImage(image);
}

struct App {
  zelk::testing::TempHome home;
  std::unique_ptr<Child> zelk;

  bool start(const std::string& display) {
    zelk::testing::write_file(home.data_folder() / "zelk-launcher.json", R"({"intro":true,"sounds":false})");
    std::vector<std::string> argv{"unshare", "-rn", "--"};
    if (have("dbus-run-session")) argv.insert(argv.end(), {"dbus-run-session", "--"});
    argv.push_back(ZELK_EXE);
    zelk = std::make_unique<Child>(argv,
                                   std::vector<std::string>{"DISPLAY=" + display, "GDK_BACKEND=x11", "NO_AT_BRIDGE=1",
                                                            "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1"},
                                   -1, (home.root() / "zelk-stderr.log").string());
    return zelk->running();
  }
  // The end of what the program said, for a failure's message.
  std::string said() const {
    std::ifstream in(home.root() / "zelk-stderr.log");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return "the program said:\n" + (all.size() > 4000 ? all.substr(all.size() - 4000) : all);
  }
};

bool namespaces_allowed() { return have("unshare") && run({"unshare", "-rn", "true"}) == 0; }

TEST(SplashGui, WithACompositorTheSplashCoversMainThenGoesAndMainIsShownAndFocused) {
  if (!have("Xvfb") || !have("xcompmgr")) GTEST_SKIP() << "needs Xvfb and xcompmgr (scripts/install-deps)";
  if (!namespaces_allowed()) GTEST_SKIP() << "no network namespace can be made here (unshare -rn is refused)";
  Server server;
  ASSERT_NE(server.x, nullptr);
  Child compositor({"xcompmgr", "-n"}, {"DISPLAY=" + server.display});
  Atom cm = XInternAtom(server.x, "_NET_WM_CM_S0", False);
  ASSERT_TRUE(wait_for([&] { return XGetSelectionOwner(server.x, cm) != None; }, 10s)) << "xcompmgr did not start";

  App app;
  ASSERT_TRUE(app.start(server.display));
  std::optional<Seen> splash;
  ASSERT_TRUE(wait_for([&] { return (splash = splash_window(server.x)).has_value(); }, 60s))
      << "no splash window appeared; " << app.said();
  const auto appeared = std::chrono::steady_clock::now();

  // An ARGB override-redirect window that takes no input at all.
  EXPECT_EQ(splash->attributes.depth, 32);
  EXPECT_TRUE(splash->attributes.override_redirect);
  int rects = -1, ordering = 0;
  XRectangle* input = XShapeGetRectangles(server.x, splash->id, ShapeInput, &rects, &ordering);
  if (input) XFree(input);
  EXPECT_EQ(rects, 0) << "clicks must pass through the splash";
  EXPECT_FALSE(has_focus(server.x, splash->id));

  // Well inside the animation the picture is taken, with main coming up beneath.
  std::this_thread::sleep_until(appeared + 1500ms);
  screenshot(server.x, "splash-during.png");

  std::optional<Seen> main;
  ASSERT_TRUE(wait_for([&] { return (main = main_window(server.x)).has_value(); }, 10s)) << "main was never shown";
  // The splash lies exactly over the main window's outer rectangle.
  EXPECT_EQ(splash->attributes.width, main->attributes.width);
  EXPECT_EQ(splash->attributes.height, main->attributes.height);
  Window child = 0;
  int mx = 0, my = 0;
  XTranslateCoordinates(server.x, main->id, DefaultRootWindow(server.x), 0, 0, &mx, &my, &child);
  EXPECT_EQ(splash->attributes.x, mx);
  EXPECT_EQ(splash->attributes.y, my);

  ASSERT_TRUE(wait_for([&] { return !splash_window(server.x); }, 15s)) << "the splash never went away";
  EXPECT_GE(std::chrono::steady_clock::now() - appeared, 3s) << "the splash lasts about four seconds";
  ASSERT_TRUE(main_window(server.x));
  EXPECT_TRUE(wait_for([&] { return has_focus(server.x, main->id); }, 5s)) << "main did not get the focus";
  std::this_thread::sleep_for(500ms);
  screenshot(server.x, "splash-after.png");
  EXPECT_TRUE(app.zelk->running());
}

TEST(SplashGui, WithoutACompositorTheSplashIsSkippedAndMainShowsAtOnce) {
  if (!have("Xvfb")) GTEST_SKIP() << "needs Xvfb";
  if (!namespaces_allowed()) GTEST_SKIP() << "no network namespace can be made here (unshare -rn is refused)";
  Server server;
  ASSERT_NE(server.x, nullptr);
  App app;
  ASSERT_TRUE(app.start(server.display));
  bool splash_seen = false;
  std::optional<Seen> main;
  ASSERT_TRUE(wait_for(
      [&] {
        splash_seen = splash_seen || splash_window(server.x).has_value();
        return (main = main_window(server.x)).has_value();
      },
      60s))
      << "main was never shown; " << app.said();
  const auto shown = std::chrono::steady_clock::now();
  // Through what would have been the whole animation, no splash comes.
  while (std::chrono::steady_clock::now() - shown < 1500ms) {
    splash_seen = splash_seen || splash_window(server.x).has_value();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(splash_seen);
  EXPECT_TRUE(main_window(server.x));
  EXPECT_TRUE(app.zelk->running());
}

}  // namespace
