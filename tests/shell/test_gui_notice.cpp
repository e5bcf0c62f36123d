// The program's own pages and commands in the real shell: test_notice shows the
// notice window where the rules put it on this monitor, for one notice's time,
// then notify_current answers null.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <vector>

#include "gui_support.hpp"
#include "main/dispatch.hpp"
#include "main/works.hpp"
#include "notices/notice_queue.hpp"
#include "settings/launcher.hpp"
#include "shell/context.hpp"
#include "shell/shell.hpp"
#include "support/temp_home.hpp"

// Xlib last: its macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#undef None
#undef Status
#undef Bool

namespace zelk::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
using testing::run_js;

class NoticeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::prepare_gui_environment();
    home = std::make_unique<testing::TempHome>();
    home->set_env("LANGUAGE", "fr_FR");
  }

  // A notice of an earlier test may still be on screen: it is let run out, so each
  // test starts with nothing current.
  static void wait_for_no_notice() {
    pump_until([] { return !notices::process_notice_queue().running(); }, 20s);
  }

  // The number of the notice now current; 0 when none.
  static std::uint64_t current_seq(Shell* shell) {
    auto current = parse_json(invoke(shell, "notify_current"));
    if (!current || !current->is_object() || !current->contains("seq")) return 0;
    return (*current)["seq"].get<std::uint64_t>();
  }

  Shell* build_shell() {
    wait_for_no_notice();
    static app::Works* works = nullptr;
    auto built = Shell::build(build_shell_context(), nullptr, [](Invocation call) {
      app::Call c;
      c.name = call.name;
      c.args = call.args;
      c.respond = [respond = call.respond](app::Answer a) { respond(a.ok, a.body); };
      return app::dispatch_command(std::move(c), *works);
    });
    EXPECT_TRUE(built) << built.error();
    if (!built) return nullptr;
    works = new app::Works(app::make_works(**built));
    EXPECT_TRUE(testing::wait_loaded((*built)->web_view("main")));
    return *built;
  }

  // Runs a command from the main page and gives its answer as JSON text.
  static std::string invoke(Shell* shell, const std::string& command) {
    WebKitWebView* view = shell->web_view("main");
    run_js(
        view,
        "window.answer = undefined; __ZELK__.core.invoke('" + command +
            "').then((v) => { window.answer = JSON.stringify(v); }, (e) => { window.answer = 'error: ' + e; }); 'ok'");
    pump_until([&] { return run_js(view, "String(window.answer !== undefined)") == "true"; });
    return run_js(view, "window.answer");
  }

  // Where the rules put a "medium" notice at "right" on Xvfb's 1920 x 1080 monitor.
  static std::string where(GtkWidget* notify) {
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(notify), &x, &y);
    return "at " + std::to_string(x) + "," + std::to_string(y) + " size " +
           std::to_string(gtk_widget_get_allocated_width(notify)) + "x" +
           std::to_string(gtk_widget_get_allocated_height(notify));
  }
  static bool placed_at_the_right_edge(GtkWidget* notify) {
    return pump_until(
        [&] {
          int x = 0, y = 0;
          gdk_window_get_origin(gtk_widget_get_window(notify), &x, &y);
          return x == 1528 && y == 492 && gtk_widget_get_allocated_width(notify) == 374 &&
                 gtk_widget_get_allocated_height(notify) == 95;
        },
        5s);
  }

  std::unique_ptr<testing::TempHome> home;
};

TEST_F(NoticeWindow, ProgramCommandsAnswerThePageWithTheirTexts) {
  Shell* shell = build_shell();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(invoke(shell, "zelk_version"), "\"0.19.14\"");
  EXPECT_EQ(invoke(shell, "nope"), "error: Command nope not found");
  WebKitWebView* view = shell->web_view("main");
  run_js(view,
         "window.answer = undefined; __ZELK__.core.invoke('start_game', { id: 5 })"
         ".then((v) => { window.answer = 'ok'; }, (e) => { window.answer = 'error: ' + e; }); 'ok'");
  ASSERT_TRUE(pump_until([&] { return run_js(view, "String(window.answer !== undefined)") == "true"; }));
  EXPECT_EQ(run_js(view, "window.answer"),
            "error: invalid args `id` for command `start_game`: invalid type: integer `5`, expected a string");
}

TEST_F(NoticeWindow, TestNoticeShowsAtTheRightEdgeThenTheWindowHidesAndNothingIsCurrent) {
  Shell* shell = build_shell();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(invoke(shell, "notify_current"), "null");
  EXPECT_EQ(invoke(shell, "test_notice"), "null");

  ASSERT_TRUE(pump_until([&] {
    GtkWidget* w = shell->window_widget("notify");
    return w && gtk_widget_get_mapped(w);
  }));
  GtkWidget* notify = shell->window_widget("notify");
  EXPECT_EQ(gtk_window_get_window_type(GTK_WINDOW(notify)), GTK_WINDOW_POPUP);
  EXPECT_FALSE(gtk_window_get_accept_focus(GTK_WINDOW(notify)));
  EXPECT_TRUE(gdk_screen_is_composited(gtk_widget_get_screen(notify)) ||
              gtk_widget_get_visual(notify) == gdk_screen_get_rgba_visual(gtk_widget_get_screen(notify)));

  // Xvfb's one monitor: 1920 x 1080 at scale 1; "right", "medium".
  ASSERT_TRUE(placed_at_the_right_edge(notify));

  // Without a compositor (as on this Xvfb) the transparent corners would show
  // black: the window is cut to the card, 357 x 78.2 at radius 17 for "medium".
  if (!gdk_screen_is_composited(gtk_widget_get_screen(notify))) {
    auto inside = [&](int px, int py) {
      GdkWindow* gdk = gtk_widget_get_window(notify);
      int count = 0, ordering = 0;
      XRectangle* rects =
          XShapeGetRectangles(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), ShapeBounding, &count, &ordering);
      bool hit = false;
      for (int i = 0; i < count; ++i)
        hit = hit || (px >= rects[i].x && px < rects[i].x + rects[i].width && py >= rects[i].y &&
                      py < rects[i].y + rects[i].height);
      if (rects) XFree(rects);
      return hit;
    };
    EXPECT_TRUE(pump_until([&] { return inside(187, 47) && !inside(4, 47); }, 5s)) << "the card's middle shows";
    EXPECT_TRUE(inside(9, 47)) << "the card's left edge";
    EXPECT_TRUE(inside(25, 9)) << "the card's top edge past its corner";
    EXPECT_FALSE(inside(4, 47)) << "the margin around the card";
    EXPECT_FALSE(inside(10, 10)) << "a rounded corner";
    EXPECT_FALSE(inside(364, 85)) << "a rounded corner";
    EXPECT_FALSE(inside(187, 90)) << "below the card";
  }

  // Clicks pass through: the window's input region is empty.
  ASSERT_TRUE(pump_until(
      [&] {
        GdkWindow* gdk = gtk_widget_get_window(notify);
        int count = -1, ordering = 0;
        XRectangle* rects =
            XShapeGetRectangles(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), ShapeInput, &count, &ordering);
        if (rects) XFree(rects);
        return count == 0;
      },
      5s));

  // The numbers count every notice of the process, other tests' included.
  const std::uint64_t seq = current_seq(shell);
  EXPECT_GE(seq, 1u);
  std::string current = invoke(shell, "notify_current");
  EXPECT_EQ(current,
            "{\"heading\":\"Succès débloqué\",\"game\":\"Zelk\",\"name\":\"Succès d’essai\",\"score\":20,"
            "\"icon_url\":null,\"mark\":null,\"seq\":" +
                std::to_string(seq) + ",\"place\":\"right\",\"scale\":0.85}");

  WebKitWebView* page = shell->web_view("notify");
  EXPECT_TRUE(
      pump_until([&] { return run_js(page, "document.getElementById('name').textContent") == "Succès d’essai"; }));
  EXPECT_EQ(run_js(page, "document.getElementById('score').textContent"), "20 G");
  // The card at rest, after its entrance, for review.
  pump_for(1200ms);
  EXPECT_TRUE(testing::write_snapshot(page, testing::screenshot_path("notice-test-fr.png")));

  // After its seven seconds the window goes away and nothing is current.
  ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_visible(notify); }, 15s));
  EXPECT_EQ(invoke(shell, "notify_current"), "null");
  // The queue's thread asks for the hiding, then clears its flag: on a loaded
  // machine the window may be hidden a moment before.
  EXPECT_TRUE(pump_until([] { return !notices::process_notice_queue().running(); }, 5s));
}

TEST_F(NoticeWindow, TheNextBurstShowsTheWindowAtItsOwnSizeAgain) {
  Shell* shell = build_shell();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(invoke(shell, "test_notice"), "null");
  ASSERT_TRUE(pump_until([&] {
    GtkWidget* w = shell->window_widget("notify");
    return w && gtk_widget_get_mapped(w);
  }));
  GtkWidget* notify = shell->window_widget("notify");
  const std::uint64_t first = current_seq(shell);
  ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_visible(notify); }, 15s));

  // The hidden window is shown again, with its web view, at the notice's size.
  EXPECT_EQ(invoke(shell, "test_notice"), "null");
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(notify); }));
  EXPECT_TRUE(placed_at_the_right_edge(notify)) << where(notify);
  WebKitWebView* page = shell->web_view("notify");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(page)));
  EXPECT_EQ(current_seq(shell), first + 1);
  wait_for_no_notice();
}

// Notices of different sizes, stepped here on the main thread, in one burst and
// each in a burst of its own: the window takes each notice's own size, smaller
// ones included, and so does the page's viewport.
TEST_F(NoticeWindow, EachNoticeGetsAWindowOfItsOwnSize) {
  Shell* shell = build_shell();
  ASSERT_NE(shell, nullptr);
  ASSERT_TRUE(notices::get_or_build_notice_window(*shell));
  WebKitWebView* page = shell->web_view("notify");
  ASSERT_TRUE(testing::wait_loaded(page));
  GtkWidget* notify = shell->window_widget("notify");
  struct NoWait : Sleeper {
    void sleep_for(std::chrono::milliseconds) override {}
  } no_wait;
  std::string size_now;
  notices::NoticeQueue queue(notices::NoticeDeps{
      .settings =
          [&] {
            settings::Launcher l = settings::default_launcher_settings();
            l.notice_size = size_now;
            return l;
          },
      .play_sound = nullptr,
      .sleeper = &no_wait,
      .start_thread = [](std::function<void()>) -> Status { return {}; },
  });
  // Xvfb's monitor at scale 1: 440 x 112 times the size factor, rounded.
  const std::map<std::string, std::pair<int, int>> want{
      {"small", {317, 81}}, {"medium", {374, 95}}, {"large", {440, 112}}};
  for (bool burst_each : {false, true}) {
    for (const std::string size : {"medium", "small", "large", "small"}) {
      size_now = size;
      notices::Notice notice;
      notice.name = "n-" + size + "-" + std::to_string(burst_each);
      queue.queue(*shell, notice);
      ASSERT_TRUE(queue.step(*shell));
      EXPECT_TRUE(
          pump_until([&] { return run_js(page, "document.getElementById('name').textContent") == notice.name; }));
      auto [w, h] = want.at(size);
      const std::string viewport = std::to_string(w) + " x " + std::to_string(h);
      bool sized = pump_until(
          [&] {
            GdkWindow* gdk = gtk_widget_get_window(notify);
            return gdk && gtk_widget_get_mapped(notify) && gdk_window_get_width(gdk) == w &&
                   gdk_window_get_height(gdk) == h && run_js(page, "innerWidth + ' x ' + innerHeight") == viewport;
          },
          5s);
      GdkWindow* gdk = gtk_widget_get_window(notify);
      EXPECT_TRUE(sized) << size << " in " << (burst_each ? "a burst of its own" : "one burst") << ": want " << viewport
                         << ", the window is " << gdk_window_get_width(gdk) << " x " << gdk_window_get_height(gdk)
                         << ", the page " << run_js(page, "innerWidth + ' x ' + innerHeight");
      if (burst_each) {
        EXPECT_FALSE(queue.step(*shell));
        EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(notify); }, 5s));
      }
    }
    if (!burst_each) {
      EXPECT_FALSE(queue.step(*shell));
    }
  }
}

}  // namespace
}  // namespace zelk::shell
