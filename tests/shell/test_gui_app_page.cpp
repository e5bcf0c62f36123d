// The real main page in Zelk's own shell (WebKitGTK, the app's scheme, policy
// and bridge) with the real command dispatcher on a fixture data folder, run in
// a fresh network namespace so nothing the page or the program does reaches a
// network. It fails on any script error or policy violation the engine reports,
// checks the home screen built from the real `library` reply, and leaves a
// screenshot of the window in the build folder for review.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gui_support.hpp"
#include "shell/shell.hpp"
#include "support/temp_home.hpp"

namespace zelk::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
using testing::run_async_js;
using testing::run_js;

struct Expect {
  const char* language;   // LANGUAGE for the program
  const char* page_lang;  // the page's chosen language
  const char* kicker;     // how the hero's kicker starts
  const char* home_tab;   // the first tab's label
  const char* screenshot;
  // The settings and profile screens' shots; none when null.
  const char* settings_shot = nullptr;
  const char* profile_shot = nullptr;
};

// Opens a screen by its tab and leaves its screenshot once the script `ready`
// finds its last part drawn; fails on any problem the engine reported meanwhile.
void shot_of_screen(WebKitWebView* view, const std::string& tab, const std::string& ready, const char* name) {
  run_js(view, "document.querySelector('" + tab + "').click(); ''");
  bool drawn = pump_until([&] { return run_js(view, "(" + ready + ") ? 'yes' : ''") == "yes"; }, 20s);
  ASSERT_TRUE(drawn) << name << " not drawn; main holds: " << run_js(view, "document.getElementById('main').innerText");
  pump_for(1200ms);
  EXPECT_EQ(run_js(view, "window.__zelkProblems.join('\\n')"), "") << name;
  fs::path shot = testing::screenshot_path(name);
  EXPECT_TRUE(testing::write_snapshot(view, shot)) << shot;
}

// The child's whole run: the program's shell and dispatcher on the fixture,
// the page loaded under the probe, then the checks and the screenshot.
void show_home(const Expect& want) {
  ASSERT_EQ(testing::network_interfaces(), std::vector<std::string>{"lo"}) << "the test must see no network";
  testing::TempHome home;
  testing::write_two_games(home);
  Shell* shell = testing::open_main_page();
  ASSERT_TRUE(shell);
  WebKitWebView* view = shell->web_view("main");

  // Home is drawn once the language is settled (the page may reload once for it)
  // and the library has answered.
  bool shown = testing::wait_home_in(view, want.page_lang);
  std::string problems = testing::page_problems(view);
  ASSERT_TRUE(shown) << "home not shown; lang " << run_js(view, "document.documentElement.lang") << "; problems:\n"
                     << problems;
  EXPECT_TRUE(gtk_widget_get_visible(shell->window_widget("main")));

  // Let the entrance animation, the fonts and the sounds finish.
  pump_for(1500ms);
  EXPECT_EQ(run_js(view, "window.__zelkProblems.join('\\n')"), "");

  // The real library reply: both games, the covered one by its address on the
  // app's origin, never its bytes.
  EXPECT_EQ(
      run_async_js(view, std::string(testing::kPageState) + " return JSON.stringify(state.library.map((g) => [g.id, "
                                                            "g.found, (g.cover_url || '').split('?v=')[0]]));"),
      R"([["half-life-2",true,""],["outer-wilds",true,"/covers/outer-wilds.png"]])");
  EXPECT_EQ(run_js(view, "document.querySelector('#main .hero h1').textContent"), "Outer Wilds");
  std::string kicker = run_js(view, "document.querySelector('#main .hero .kicker').textContent");
  EXPECT_EQ(kicker.rfind(want.kicker, 0), 0u) << kicker;
  EXPECT_NE(run_js(view, "document.querySelector('#main .hero-cover').style.backgroundImage")
                .find("/covers/outer-wilds.png?v="),
            std::string::npos);
  EXPECT_EQ(run_js(view, "document.querySelector('#main .play').disabled ? 'off' : 'on'"), "on");
  EXPECT_EQ(run_js(view, "document.querySelector('#tabs .tab').textContent.trim()"), want.home_tab);
  EXPECT_EQ(run_js(view, "document.getElementById('zelk-version').textContent.trim()"), "Zelk 0.19.14");
  // The theme's font face is the one the text is drawn in.
  EXPECT_EQ(run_js(view,
                   "document.fonts.check('16px Satoshi') && [...document.fonts].some((f) => f.family.replace(/\"/g, "
                   "'') === 'Satoshi' && f.status === 'loaded') ? 'yes' : 'no'"),
            "yes");

  // The probe hears the engine: a fetch of a page file is refused by the policy
  // and reported, while the sounds folder is open to fetch.
  run_js(view,
         "window.__fetched = ''; Promise.all([fetch('app.js').then(() => 'open', () => 'refused'),"
         " fetch('sounds/click.mp3').then((r) => r.ok ? 'open' : 'status', () => 'refused')])"
         ".then((l) => { window.__fetched = l.join(' '); })");
  pump_until([&] { return !run_js(view, "window.__fetched").empty(); }, 10s);
  EXPECT_EQ(run_js(view, "window.__fetched"), "refused open");
  std::string heard = run_js(view, "window.__zelkProblems.join('\\n')");
  EXPECT_NE(heard.find("policy violation: connect-src"), std::string::npos) << heard;

  fs::path shot = testing::screenshot_path(want.screenshot);
  EXPECT_TRUE(testing::write_snapshot(view, shot)) << shot;
  // The probe's own fetch above is the only problem allowed.
  run_js(view, "window.__zelkProblems.length = 0; ''");

  // The settings screen from the real settings, theme list and Discord status;
  // the profile's sign-in card from the real account state (no token here).
  if (want.settings_shot) {
    // The theme list, the third choice list, comes last.
    shot_of_screen(view, "#side-bottom .tab", "document.querySelectorAll('#main .row select').length === 3",
                   want.settings_shot);
    EXPECT_EQ(run_js(view, "document.querySelector('#discord-now .pill') ? 'yes' : ''"), "yes");
    EXPECT_EQ(
        run_js(view,
               "document.querySelector('#main .row.update .badge').textContent.startsWith('0.19.14') ? 'yes' : ''"),
        "yes");
  }
  if (want.profile_shot) {
    shot_of_screen(view, "#tabs .tab:nth-child(4)", "document.querySelector('#main .profile-in .play')",
                   want.profile_shot);
  }
  std::fflush(nullptr);
}

void run_page_test(const Expect& want) {
  testing::run_isolated({{"LANGUAGE", want.language}}, [&] { show_home(want); });
}

TEST(AppPage, HomeFromTheRealLibraryInFrench) {
  run_page_test({"fr_FR", "fr", "Dernier jeu lancé · il y a 1 h", "Accueil", "main-home-fr.png", "main-settings-fr.png",
                 "main-profile-fr.png"});
}

TEST(AppPage, HomeFromTheRealLibraryInEnglish) {
  run_page_test(
      {"en_US", "en", "Last game started", "Home", "main-home-en.png", "main-settings-en.png", "main-profile-en.png"});
}

TEST(AppPage, HomeFromTheRealLibraryInGerman) {
  run_page_test({"de_DE", "de", "Zuletzt gestartet", "Startseite", "main-home-de.png"});
}

}  // namespace
}  // namespace zelk::shell
