// Play time reaching the real main page while the window stays open: a game
// (a shell script that starts a program of the system) started with the home
// screen's Play button, the tracker ticked over the machine's real processes
// with a clock the test moves, and the home screen showing the minute counted,
// with no restart. Leaves a screenshot of the window in the build folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "gui_support.hpp"
#include "library/session.hpp"
#include "platform/processes.hpp"
#include "playtime/fakes.hpp"
#include "playtime/tracker.hpp"
#include "shell/shell.hpp"
#include "support/temp_home.hpp"

namespace zelk::playtime {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::pump_for, testing::pump_until, testing::run_js;

std::string lead(WebKitWebView* view) {
  return run_js(
      view,
      "(function () { const l = document.querySelector('#main .hero .lead'); return l ? l.textContent : ''; })()");
}

void play_from_home() {
  ASSERT_EQ(testing::network_interfaces(), std::vector<std::string>{"lo"}) << "the test must see no network";
  testing::TempHome home;
  testing::write_two_games(home);
  // Outer Wilds runs a while, as its program: /bin/sleep, outside its folder.
  const fs::path exe = home.root() / "games" / "outer-wilds" / "OuterWilds";
  testing::write_file(exe, "#!/bin/sh\n/bin/sleep 600\n");
  fs::permissions(exe, fs::perms::owner_all);

  shell::Shell* shell = testing::open_main_page();
  ASSERT_TRUE(shell);
  WebKitWebView* view = shell->web_view("main");
  const std::string shown = std::string("try { ") + testing::kPageState +
                            " return window.__zelkProblems && document.querySelector('#main .hero')"
                            " && state.library ? 'yes' : ''; } catch (e) { return ''; }";
  ASSERT_TRUE(
      pump_until([&] { return !webkit_web_view_is_loading(view) && testing::run_async_js(view, shown) == "yes"; }, 30s))
      << testing::page_problems(view);
  ASSERT_EQ(lead(view), "Prêt à jouer");

  testing::FakeClock clock;
  Tracker tracker(*shell, home.data_folder(), clock, platform::system_processes(), [](notices::Notice) {});
  tracker.start();
  run_js(view, "document.querySelector('#main .play').click(); ''");
  std::optional<library::SessionInfo> session;
  ASSERT_TRUE(pump_until([&] { return (session = library::running_session()).has_value(); }, 10s));
  struct GroupEnd {
    int group;
    ~GroupEnd() { ::kill(-group, SIGKILL); }
  } end{session->pid};

  // A minute of play, ten seconds a tick: written, and told, at 30 and 60 s.
  for (int i = 0; i < 6; ++i) {
    clock.advance(10s);
    tracker.tick();
    pump_for(50ms);
  }
  EXPECT_EQ(tracked_game(), std::optional<std::string>("Outer Wilds"));
  EXPECT_TRUE(pump_until([&] { return lead(view) == "Prêt à jouer · 1 min de jeu"; }, 10s)) << lead(view);
  pump_for(600ms);
  EXPECT_EQ(testing::page_problems(view), "");
  const fs::path shot = testing::screenshot_path("main-home-play-time.png");
  EXPECT_TRUE(testing::write_snapshot(view, shot)) << shot;
}

TEST(AppPlayTime, TheMinutePlayedReachesHomeWhileTheWindowStaysOpen) {
  testing::run_isolated({{"LANGUAGE", "fr_FR"}}, [] { play_from_home(); });
}

}  // namespace
}  // namespace zelk::playtime
