// The shell tells the page whether its window can be seen, and the page's
// endless motion (the banner's drift) runs only while it can: the real main page
// on a fixture library, in a real window under the X server, covered by another
// window, uncovered, hidden and shown again.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include "gui_support.hpp"
#include "shell/shell.hpp"
#include "support/temp_home.hpp"

namespace zelk::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using testing::run_js;

// "seen" or "unseen" as the page knows it, and whether its drift timer runs.
std::string page_state(WebKitWebView* view) {
  return testing::run_async_js(view,
                               "const { driftTimer } = await import(new URL('/js/banner.js', location.href).href);"
                               " return (document.documentElement.classList.contains('unseen') ? 'unseen' : 'seen')"
                               " + (driftTimer ? ' drifting' : ' still');");
}

void cover_and_show() {
  testing::TempHome home;
  testing::write_two_games(home);
  Shell* shell = testing::open_main_page();
  ASSERT_TRUE(shell);
  WebKitWebView* view = shell->web_view("main");
  GtkWidget* main = shell->window_widget("main");
  auto is = [&](const char* want) { return pump_until([&] { return page_state(view) == want; }, 15s); };
  ASSERT_TRUE(
      pump_until([&] { return run_js(view, "document.querySelector('#main .hero') ? 'yes' : ''") == "yes"; }, 30s));
  ASSERT_TRUE(is("seen drifting")) << page_state(view);

  // A window over the whole of "main": X11 tells it is fully covered.
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(GTK_WINDOW(main), &x, &y);
  gtk_window_get_size(GTK_WINDOW(main), &w, &h);
  GtkWidget* cover = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_move(GTK_WINDOW(cover), x - 20, y - 20);
  gtk_window_resize(GTK_WINDOW(cover), w + 40, h + 40);
  gtk_widget_show(cover);
  EXPECT_TRUE(is("unseen still")) << page_state(view);
  // Waiting, the banner stays where it was.
  std::string at = run_js(view, "document.querySelector('#main .hero').style.backgroundPosition");
  testing::pump_for(1200ms);
  EXPECT_EQ(run_js(view, "document.querySelector('#main .hero').style.backgroundPosition"), at);

  gtk_widget_destroy(cover);
  EXPECT_TRUE(is("seen drifting")) << page_state(view);

  gtk_widget_hide(main);
  EXPECT_TRUE(is("unseen still")) << page_state(view);
  gtk_widget_show(main);
  EXPECT_TRUE(is("seen drifting")) << page_state(view);
  EXPECT_EQ(testing::page_problems(view), "");
}

TEST(WindowSeen, ThePageHearsWhenItsWindowIsCoveredOrHidden) {
  testing::run_isolated({{"LANGUAGE", "fr_FR"}}, [] { cover_and_show(); });
}

}  // namespace
}  // namespace zelk::shell
