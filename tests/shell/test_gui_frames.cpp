// What the X server shows follows the page when the engine draws only the part
// of each frame that changed (as it does on a software GL renderer): the real
// main page in a real window, a mark drawn over it, moved and taken away while
// the banner drifts; no frame may bring back what was there before.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gui_support.hpp"
#include "platform/graphics.hpp"
#include "shell/shell.hpp"
#include "support/temp_home.hpp"

namespace zelk::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
using testing::run_js;

struct Point {
  int x, y;
};
// Beside the banner, on it, and at the window's far corners (page pixels).
const std::vector<Point> spread = {{20, 400}, {700, 200}, {1200, 700}, {640, 780}, {150, 40}};
const Point square_middle{70, 480};

enum class Hue { red, green, other };

Hue hue_at(GdkPixbuf* picture, Point p) {
  if (p.x >= gdk_pixbuf_get_width(picture) || p.y >= gdk_pixbuf_get_height(picture)) return Hue::other;
  const guchar* px = gdk_pixbuf_read_pixels(picture) + p.y * gdk_pixbuf_get_rowstride(picture) +
                     p.x * gdk_pixbuf_get_n_channels(picture);
  if (px[0] > 200 && px[1] < 60 && px[2] < 60) return Hue::red;
  if (px[1] > 200 && px[0] < 60 && px[2] < 60) return Hue::green;
  return Hue::other;
}

// The window as the X server shows it, checked against a wish; the grab is let go.
bool screen_is(GtkWidget* view, const std::function<bool(GdkPixbuf*)>& wish) {
  GdkPixbuf* seen = testing::screen_grab(view);
  if (!seen) return false;
  bool ok = wish(seen);
  g_object_unref(seen);
  return ok;
}

bool all_red(GdkPixbuf* p) {
  for (Point at : spread)
    if (hue_at(p, at) != Hue::red) return false;
  return true;
}

bool square_only(GdkPixbuf* p) {
  for (Point at : spread)
    if (hue_at(p, at) != Hue::other) return false;
  return hue_at(p, square_middle) == Hue::green;
}

bool nothing_left(GdkPixbuf* p) {
  for (Point at : spread)
    if (hue_at(p, at) != Hue::other) return false;
  return hue_at(p, square_middle) == Hue::other;
}

bool feature_on(WebKitWebView* view, std::string_view id) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* all = webkit_settings_get_all_features();
  bool on = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* f = webkit_feature_list_get(all, i);
    if (id == webkit_feature_get_identifier(f)) on = webkit_settings_get_feature_enabled(settings, f);
  }
  webkit_feature_list_unref(all);
  return on;
}

void mark_and_clear() {
  testing::TempHome home;
  testing::write_two_games(home);
  Shell* shell = testing::open_main_page();
  ASSERT_TRUE(shell);
  WebKitWebView* view = shell->web_view("main");
  GtkWidget* widget = GTK_WIDGET(view);
  ASSERT_TRUE(testing::wait_home_in(view, "fr"));
  // The machine the tests run on draws GL in software, as the VMs this is for.
  if (platform::software_gl()) {
    EXPECT_TRUE(feature_on(view, "UseDamagingInformationForCompositing"));
  }
  ASSERT_EQ(testing::run_async_js(view,
                                  "const { driftTimer } = await import(new URL('/js/banner.js', location.href).href);"
                                  " return document.querySelector('#main .hero') && driftTimer ? 'drifting' : '';"),
            "drifting");

  run_js(
      view,
      "(function () { const d = document.createElement('div'); d.id = 'mark';"
      " d.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;background:#ff0000;z-index:2147483647';"
      " document.body.append(d); return 1; })()");
  ASSERT_TRUE(pump_until([&] { return screen_is(widget, all_red); }, 15s)) << "the mark never showed";

  // Shrunk to a small square: every other place must lose the red, and keep it
  // lost while the banner's steps bring new frames.
  run_js(view,
         "(function () { const s = document.getElementById('mark').style;"
         " s.left = '40px'; s.top = '450px'; s.width = '60px'; s.height = '60px'; s.background = '#00ff00'; return 1; "
         "})()");
  EXPECT_TRUE(pump_until([&] { return screen_is(widget, square_only); }, 15s)) << "the red stayed somewhere";
  pump_for(1500ms);
  EXPECT_TRUE(screen_is(widget, square_only)) << "a later frame brought the red back";

  run_js(view, "document.getElementById('mark').remove(), 1");
  EXPECT_TRUE(pump_until([&] { return screen_is(widget, nothing_left); }, 15s)) << "the square stayed";
  pump_for(1500ms);
  EXPECT_TRUE(screen_is(widget, nothing_left)) << "a later frame brought the square back";
  EXPECT_EQ(testing::page_problems(view), "");
}

TEST(WindowFrames, WhatIsShownFollowsThePageFrameAfterFrame) {
  testing::run_isolated({{"LANGUAGE", "fr_FR"}}, [] { mark_and_clear(); });
}

}  // namespace
}  // namespace zelk::shell
