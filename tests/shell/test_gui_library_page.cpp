// The library and achievements screens in Zelk's own shell (WebKitGTK, the
// app's scheme, policy and bridge) with the real command dispatcher on a fixture
// data folder, in a fresh network namespace. A real program is added through the
// page's add dialog, shown on the shelf, started, and its achievements screen
// lists the built-in set; a fixture game with a stored Steam list shows its own.
// Any script error or policy violation fails the test. Screenshots of the shelf,
// the add dialog and both achievements views are left in the build folder.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "gui_support.hpp"
#include "library/library_file.hpp"
#include "main/works.hpp"
#include "playtime/store.hpp"
#include "settings/picked.hpp"
#include "shell/shell.hpp"
#include "steam/achievement_list.hpp"
#include "steam/unlocked.hpp"
#include "support/temp_home.hpp"

namespace zelk::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
using testing::run_js;

// Outer Wilds gets a stored Steam list of four items (one secret), two of them
// unlocked, the first with its icon, and five hours of play with one built-in
// achievement unlocked; the program to add is a script that leaves a mark.
void write_fixture(const testing::TempHome& home, const fs::path& script, const fs::path& mark) {
  testing::write_two_games(home);
  const fs::path data = home.data_folder();
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));

  steam::Kept kept;
  kept.steam = 753640;
  kept.installed = true;
  kept.lang = "french";
  kept.at = now - 86400;
  kept.exe = (home.root() / "games" / "outer-wilds" / "OuterWilds").string();
  kept.items = {
      {1, "Décollage", "Quitter le village pour la première fois.", false, "a1.jpg"},
      {2, "Archéologue", "Traduire cent textes nomaï.", false, "a2.jpg"},
      {3, "Fin de boucle", "", true, "a3.jpg"},
      {4, "Pêcheur", "Attraper un poisson dans la brume.", false, "a4.jpg"},
  };
  ASSERT_TRUE(steam::save_achievement_list(data, "outer-wilds", kept));
  const std::string list = std::string(steam::steam_list_marker) + "1 100 " + std::to_string(now - 7200) + "\n2 100 " +
                           std::to_string(now - 86400 * 2) + "\n4 35 0\n";
  ASSERT_TRUE(steam::write_unlocked_list(data, "outer-wilds", list));
  testing::write_cover(*steam::icons_folder(data, "outer-wilds") / "1.png", 64, 64);

  playtime::Store store;
  library::Game outer{"outer-wilds", "Outer Wilds", kept.exe, "outer-wilds.png", now - 86400 * 5, now - 3600};
  playtime::Play& play = store.games[playtime::play_key(outer)];
  play.seconds = 5 * 3600 + 20 * 60;
  play.last = now - 3600;
  play.unlocked[1] = now - 86400 * 4;
  ASSERT_TRUE(playtime::save_play_store(data, store));

  // Beside the real cover, what the covers route must never serve.
  const fs::path covers = data / "zelk-library" / "covers";
  fs::create_symlink("/etc/passwd", covers / "passwd.png");
  testing::write_file(covers / "notes.txt", "n");

  testing::write_file(script, "#!/bin/sh\necho ran > '" + mark.string() + "'\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
}

// Waits for a script condition that gives "yes"; on failure the test sees why.
bool wait_js(WebKitWebView* view, const std::string& condition, std::chrono::milliseconds limit = 15s) {
  const std::string script = std::string("try { ") + testing::kPageState + " return (" + condition +
                             ") ? 'yes' : ''; } catch (e) { return ''; }";
  return pump_until([&] { return testing::run_async_js(view, script) == "yes"; }, limit);
}

// The highest of the red, green and blue values of one pixel.
int brightest_channel(GdkPixbuf* picture, int x, int y) {
  if (x < 0 || y < 0 || x >= gdk_pixbuf_get_width(picture) || y >= gdk_pixbuf_get_height(picture)) return -1;
  const guchar* p =
      gdk_pixbuf_read_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) + x * gdk_pixbuf_get_n_channels(picture);
  return std::max({p[0], p[1], p[2]});
}

// Keeps a grab for review and lets it go.
void save(GdkPixbuf* picture, const std::string& name) {
  fs::path shot = testing::screenshot_path(name);
  fs::create_directories(shot.parent_path());
  EXPECT_TRUE(gdk_pixbuf_save(picture, shot.c_str(), "png", nullptr, nullptr)) << shot;
  g_object_unref(picture);
}

// The window as the X server shows it: the 3-D boxes need the compositor.
void shoot(WebKitWebView* view, const std::string& name) {
  GdkPixbuf* seen = testing::screen_grab(GTK_WIDGET(view));
  ASSERT_TRUE(seen) << name;
  save(seen, name);
}

void add_start_and_browse() {
  ASSERT_EQ(testing::network_interfaces(), std::vector<std::string>{"lo"}) << "the test must see no network";
  testing::TempHome home;
  const fs::path script = home.root() / "games" / "lantern" / "lantern.sh";
  const fs::path mark = home.root() / "lantern-ran";
  write_fixture(home, script, mark);
  if (::testing::Test::HasFatalFailure()) return;

  // A test cannot drive the file chooser: the program's dialog is replaced by
  // one that "chooses" the script, recorded as picked in this process as the
  // dialog records it, and is cancelled for a cover.
  static std::string chosen;
  chosen = script.string();
  Shell* shell = testing::open_main_page([](app::Works& works) {
    works.pick_file = [](const std::string& kind, const app::OptString&) -> app::Reply {
      if (kind.compare("exe") != 0) return Json(nullptr);
      settings::record_picked_path(chosen);
      return Json(chosen);
    };
  });
  ASSERT_TRUE(shell);
  WebKitWebView* view = shell->web_view("main");

  bool settled = pump_until([&] { return !webkit_web_view_is_loading(view); }, 20s) &&
                 wait_js(view,
                         "document.documentElement.lang === 'fr' && window.__zelkProblems && state.library"
                         " && document.querySelector('#main .hero')",
                         30s);
  ASSERT_TRUE(settled) << "the page did not start; problems:\n" << testing::page_problems(view);

  // The shelf: both fixture games as boxes, then the add card.
  run_js(view, "document.querySelectorAll('#tabs .tab')[1].click()");
  ASSERT_TRUE(wait_js(view, "document.querySelectorAll('#main .games .game-box').length === 2"));
  EXPECT_EQ(run_js(view,
                   "[...document.querySelectorAll('#main .games .game-box')].map((c) => "
                   "c.getAttribute('aria-label')).join(',')"),
            "Half-Life 2,Outer Wilds");
  EXPECT_EQ(
      run_js(view,
             "document.querySelector('#main .games > :last-child').classList.contains('game-add') ? 'yes' : 'no'"),
      "yes");
  // The 3-D box is really drawn in 3-D by this engine, and the cover is on its front.
  EXPECT_EQ(run_js(view, "getComputedStyle(document.querySelector('#main .box3d')).transformStyle"), "preserve-3d");
  EXPECT_NE(run_js(view, "document.querySelector('#main .game-box[aria-label=\"Outer Wilds\"] .box-front').innerHTML")
                .find("/covers/outer-wilds.png?v="),
            std::string::npos);
  // The screen is read once the cover has come through the app's scheme: the box
  // takes the picture's own shape (120 by 160) when it has loaded.
  ASSERT_TRUE(wait_js(
      view,
      "document.querySelector('#main .game-box[aria-label=\"Outer Wilds\"]').style.aspectRatio.startsWith('0.75')"))
      << run_js(view, "document.querySelector('#main .game-box[aria-label=\"Outer Wilds\"]').style.aspectRatio") << "\n"
      << testing::page_problems(view);
  EXPECT_NE(run_js(view, "document.querySelector('#main .game-box[aria-label=\"Outer Wilds\"] .game-info').textContent")
                .find("2/4"),
            std::string::npos);
  // The covers route serves covers and nothing else: no link is followed, no
  // name leaves the folder, no other kind of file goes out.
  run_js(view,
         "window.__routes = ''; Promise.all(['/covers/outer-wilds.png?v=1', '/covers/passwd.png', "
         "'/covers/%2e%2e%2flibrary.json',"
         " '/covers/notes.txt', '/covers/missing.png', '/covers/'].map((u) => new Promise((r) => {"
         " const i = new Image(); i.onload = () => r(i.naturalWidth); i.onerror = () => r('x'); i.src = u; })))"
         ".then((l) => { window.__routes = l.join(' '); })");
  ASSERT_TRUE(wait_js(view, "window.__routes !== ''"));
  EXPECT_EQ(run_js(view, "window.__routes"), "120 x x x x x");
  // Those refusals are the test's own doing.
  run_js(view, "window.__zelkProblems.length = 0");
  pump_for(1200ms);
  // What the user sees: each box's front, not its back, faces the window.
  {
    GdkPixbuf* seen = testing::screen_grab(GTK_WIDGET(view));
    ASSERT_TRUE(seen);
    for (const char* name : {"Half-Life 2", "Outer Wilds"}) {
      const std::string at =
          run_js(view, std::string("(() => { const r = document.querySelector('#main .game-box[aria-label=\"") + name +
                           "\"] .box-front').getBoundingClientRect();"
                           " return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 4); })()");
      int x = 0, y = 0;
      ASSERT_EQ(std::sscanf(at.c_str(), "%d %d", &x, &y), 2) << at;
      EXPECT_GT(brightest_channel(seen, x, y), 100) << name << "'s box shows no cover at " << at;
    }
    save(seen, "library-shelf-fr.png");
  }

  // The add dialog: browse picks the script, recognition answers (no network:
  // not recognised or Steam silent), the name is typed, the game is added.
  run_js(view, "document.querySelector('#main .game-add').click()");
  ASSERT_TRUE(wait_js(view, "document.querySelector('.add-modal [data-pick=\"exe\"]')"));
  run_js(view, "document.querySelector('.add-modal [data-pick=\"exe\"]').click()");
  ASSERT_TRUE(wait_js(view, "document.querySelector('.add-modal [data-f=\"exe\"]').textContent === 'lantern.sh'"))
      << run_js(view, "document.querySelector('.add-modal').textContent");
  EXPECT_EQ(run_js(view, "document.querySelector('.add-modal input').value"), "lantern");
  ASSERT_TRUE(wait_js(view,
                      "!document.querySelector('.add-modal .add-found').hidden"
                      " && !document.querySelector('.add-modal .add-found button').hidden"));
  run_js(view,
         "(() => { const i = document.querySelector('.add-modal input'); i.value = 'Lantern';"
         " i.dispatchEvent(new Event('input', { bubbles: true })); })()");
  // The window shows a frame some time after the page drew it, longer under the
  // backdrop's blur.
  pump_for(1500ms);
  shoot(view, "library-add-dialog-fr.png");
  run_js(view, "document.querySelector('.add-modal [data-a=\"add\"]').click()");
  ASSERT_TRUE(wait_js(view,
                      "!document.querySelector('.add-modal')"
                      " && document.querySelectorAll('#main .games .game-box').length === 3"))
      << "toast: " << run_js(view, "document.getElementById('toast').textContent");
  EXPECT_EQ(testing::run_async_js(view, std::string(testing::kPageState) +
                                            " return JSON.stringify(state.library.filter((g) => g.name "
                                            "=== 'Lantern').map((g) => [g.exe, g.found]));"),
            "[[" + write_json(Json(script.string())) + ",true]]");

  // Started from its box: start_game answers, the script runs and ends.
  run_js(view, "document.querySelector('#main .game-box[aria-label=\"Lantern\"]').click()");
  ASSERT_TRUE(wait_js(view, "document.getElementById('toast').textContent === 'Lantern se lance.'"))
      << "toast: " << run_js(view, "document.getElementById('toast').textContent");
  EXPECT_TRUE(pump_until([&] { return fs::exists(mark); }, 10s)) << "the script did not run";
  EXPECT_TRUE(wait_js(view, "state.library.some((g) => g.name === 'Lantern' && g.last > 0)"));

  // Achievements: the overview shows every game; the new one with Zelk's own set.
  run_js(view, "document.querySelectorAll('#tabs .tab')[2].click()");
  ASSERT_TRUE(wait_js(view, "document.querySelectorAll('#main .ach-page .games .game-box').length === 3"))
      << run_js(view, "document.querySelector('#main .ach-page').textContent");
  EXPECT_NE(run_js(view, "document.querySelector('#main .ach-all').textContent").find("Succès Zelk"),
            std::string::npos);
  EXPECT_EQ(
      run_js(view,
             "document.querySelector('#main .ach-page .game-box[aria-label^=\"Lantern\"] .ach-badge').textContent"),
      "Zelk 0/6");
  EXPECT_EQ(
      run_js(view,
             "document.querySelector('#main .ach-page .game-box[aria-label^=\"Outer Wilds\"] .ach-badge').textContent"),
      "2/4");
  pump_for(1200ms);
  shoot(view, "achievements-overview-fr.png");

  // The new game's detail lists the six built-in achievements, all locked.
  run_js(view, "document.querySelector('#main .ach-page .game-box[aria-label^=\"Lantern\"]').click()");
  ASSERT_TRUE(wait_js(view, "document.querySelectorAll('#main .ach-grid .ach').length === 6"))
      << run_js(view, "document.querySelector('#main .ach-page').textContent");
  EXPECT_EQ(run_js(view, "document.querySelectorAll('#main .ach-grid .ach.done').length"), "0");
  EXPECT_EQ(run_js(view, "document.querySelectorAll('#main .seg').length"), "1");
  EXPECT_EQ(run_js(view, "document.querySelector('#main .ach-sum .kicker').textContent"), "Lantern");
  pump_for(1200ms);
  shoot(view, "achievements-detail-builtin-fr.png");

  // The fixture game's detail: its Steam list first, unlocked ones first with the
  // icon, the secret one masked; then its built-in set beside it.
  run_js(view, "document.querySelector('#main .ach-back').click()");
  ASSERT_TRUE(wait_js(view, "document.querySelector('#main .ach-page .game-box[aria-label^=\"Outer Wilds\"]')"));
  run_js(view, "document.querySelector('#main .ach-page .game-box[aria-label^=\"Outer Wilds\"]').click()");
  ASSERT_TRUE(wait_js(view, "document.querySelectorAll('#main .ach-grid .ach').length === 4"));
  EXPECT_EQ(
      run_js(view, "[...document.querySelectorAll('#main .ach-grid .ach strong')].map((s) => s.textContent).join('|')"),
      "Décollage|Archéologue|Pêcheur|Succès secret");
  EXPECT_NE(run_js(view, "document.querySelector('#main .ach-grid .ach.done .ach-pic').style.backgroundImage")
                .find("data:image/png"),
            std::string::npos);
  pump_for(1200ms);
  shoot(view, "achievements-detail-steam-fr.png");
  run_js(view, "document.querySelector('#main .seg .seg-btn[data-id=\"zelk\"]').click()");
  ASSERT_TRUE(wait_js(view, "document.querySelectorAll('#main .ach-grid .ach').length === 6"));
  EXPECT_EQ(run_js(view, "document.querySelectorAll('#main .ach-grid .ach.done').length"), "1");

  EXPECT_EQ(testing::page_problems(view), "");
  std::fflush(nullptr);
}

TEST(LibraryPage, AddStartAndBrowseAchievementsInFrench) {
  testing::run_isolated({{"LANGUAGE", "fr_FR"}}, [] { add_start_and_browse(); });
}

}  // namespace
}  // namespace zelk::shell
