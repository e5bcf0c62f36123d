// The main window on a screen smaller than its usual sizes: a 1920 x 1080
// monitor at scale 2 (960 x 540 logical pixels), on an X server of the test's
// own. The window fits the work area, centred, and the page's side panel and
// screens can still reach every control.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "gui_support.hpp"
#include "shell/shell.hpp"
#include "support/temp_home.hpp"

namespace zelk::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
using testing::run_js;

// Whether the element can be seen, or brought into view by a scroll the user can
// make: its nearest scrolling box lets it scroll and it lies inside that box's content.
constexpr const char* reachable = R"JS((function (selector) {
  const e = document.querySelector(selector);
  if (!e) return 'missing';
  const r = e.getBoundingClientRect();
  if (r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth) return 'shown';
  for (let box = e.parentElement; box; box = box.parentElement) {
    const y = getComputedStyle(box).overflowY;
    if (box.scrollHeight <= box.clientHeight) continue;
    if (y !== 'auto' && y !== 'scroll') return 'cut off by ' + (box.id || box.className || box.tagName);
    box.scrollTop = box.scrollHeight;
    const s = e.getBoundingClientRect();
    return s.bottom <= innerHeight && s.top >= 0 ? 'by scrolling' : 'still hidden';
  }
  return 'hidden';
}))JS";

std::string reach(WebKitWebView* view, const std::string& selector) {
  return run_js(view, std::string(reachable) + "('" + selector + "')");
}

void check_fitting_window() {
  testing::TempHome home;
  testing::write_two_games(home);
  Shell* shell = testing::open_main_page();
  ASSERT_TRUE(shell);
  GtkWidget* window = shell->window_widget("main");
  WebKitWebView* view = shell->web_view("main");
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(window));
  ASSERT_EQ(gdk_monitor_get_scale_factor(monitor), 2);
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  ASSERT_EQ(work.width, 960);
  ASSERT_EQ(work.height, 540);

  // The whole window inside the work area, centred in it.
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(window); }));
  GdkRectangle frame{};
  const bool placed = pump_until(
      [&] {
        gdk_window_get_frame_extents(gtk_widget_get_window(window), &frame);
        return frame.width == 960 && frame.height == 540;
      },
      10s);
  EXPECT_TRUE(placed) << "the window is " << frame.width << " x " << frame.height;
  EXPECT_GE(frame.x, work.x);
  EXPECT_GE(frame.y, work.y);
  EXPECT_LE(frame.x + frame.width, work.x + work.width);
  EXPECT_LE(frame.y + frame.height, work.y + work.height);
  EXPECT_EQ(frame.x - work.x, work.x + work.width - (frame.x + frame.width)) << "centred across";
  EXPECT_EQ(frame.y - work.y, work.y + work.height - (frame.y + frame.height)) << "centred down";

  const std::string shown =
      std::string(testing::kPageState) + " return document.querySelector('#main .hero') && state.library ? 'y' : '';";
  ASSERT_TRUE(pump_until([&] { return testing::run_async_js(view, shown) == "y"; }, 30s));
  EXPECT_EQ(run_js(view, "innerWidth + ' x ' + innerHeight"), "960 x 540");
  pump_for(1500ms);
  EXPECT_TRUE(testing::write_snapshot(view, testing::screenshot_path("main-960x540-home.png")));

  // The title bar's buttons, the Settings entry and the version line.
  for (const char* selector : {"#tb-close", "#side-bottom .tab", "#zelk-version", "#tabs .tab:last-child"}) {
    const std::string how = reach(view, selector);
    EXPECT_TRUE(how == "shown" || how == "by scrolling") << selector << ": " << how;
  }

  // Each screen's last control can be reached.
  run_js(view, "document.querySelector('#side-bottom .tab').click(); ''");
  ASSERT_TRUE(pump_until(
      [&] { return run_js(view, "document.querySelectorAll('#main .row select').length === 3 ? 'y' : ''") == "y"; },
      20s));
  pump_for(1200ms);
  EXPECT_TRUE(testing::write_snapshot(view, testing::screenshot_path("main-960x540-settings.png")));
  const std::string how = reach(view, "#main > :last-child");
  EXPECT_TRUE(how == "shown" || how == "by scrolling") << how;
  EXPECT_EQ(run_js(view, "window.__zelkProblems.filter((p) => !p.includes('connect-src')).join('\\n')"), "");
}

TEST(SmallScreen, TheMainWindowFitsAFullHdScreenAtScaleTwo) {
  // A server of its own, of the size the case needs; GTK reads the scale once,
  // so the case runs in a process of its own.
  testing::run_isolated({{"GDK_SCALE", "2"}, {"DISPLAY", ""}}, [] { check_fitting_window(); });
}

}  // namespace
}  // namespace zelk::shell
