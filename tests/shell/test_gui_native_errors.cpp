// The native side's failures as users see them on translated pages: one real
// failure per screen, made by the real dispatcher on a fixture data folder in a
// fresh network namespace (no Wine, no network), in Zelk's own shell. Each must
// show in the page's language, the system's cause as it came; a screenshot of
// each screen is left in the build folder.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gui_support.hpp"
#include "shell/shell.hpp"
#include "steam/achievement_list.hpp"
#include "support/temp_home.hpp"

namespace zelk::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
using testing::run_js;

struct Expect {
  const char* language;   // LANGUAGE for the program
  const char* page_lang;  // the page's chosen language
  // How each failure's text starts on the page: home, library, achievements, update.
  std::vector<std::string> starts;
};

// The French texts the same failures have before translation.
const std::vector<std::string>& french_leads() {
  static const auto* leads = new std::vector<std::string>{"Ce fichier n’est pas un programme", "programme Windows",
                                                          "ce jeu a déjà", "serveur de mises à jour"};
  return *leads;
}

// Waits for `shown` (a script giving the failure's text, or ""), checks it and
// leaves the screenshot.
void check_failure(WebKitWebView* view, const std::string& shown, const std::string& start, const std::string& french,
                   const std::string& shot) {
  std::string text;
  pump_until([&] { return !(text = run_js(view, shown)).empty(); }, 30s);
  EXPECT_EQ(text.rfind(start, 0), 0u) << shot << ": " << text;
  EXPECT_EQ(text.find(french), std::string::npos) << shot << ": " << text;
  pump_for(400ms);
  testing::wait_entrance_done(view);
  // As the X server shows it: the view's own snapshot flattens the shelf's 3-D
  // boxes and paints their backs over their fronts.
  GdkPixbuf* seen = testing::screen_grab(GTK_WIDGET(view));
  if (!seen) {
    EXPECT_TRUE(testing::write_snapshot(view, testing::screenshot_path(shot))) << shot;
    return;
  }
  const std::filesystem::path path = testing::screenshot_path(shot);
  std::filesystem::create_directories(path.parent_path());
  EXPECT_TRUE(gdk_pixbuf_save(seen, path.c_str(), "png", nullptr, nullptr)) << shot;
  g_object_unref(seen);
}

const char* toast =
    "(function () { const t = document.getElementById('toast');"
    " return t && t.classList.contains('err') ? t.textContent : ''; })()";

void show_failures(const Expect& want) {
  ASSERT_EQ(testing::network_interfaces(), std::vector<std::string>{"lo"}) << "the test must see no network";
  testing::TempHome home;
  testing::write_two_games(home);
  // Outer Wilds's program turns out to be a text file.
  testing::write_file(home.root() / "games" / "outer-wilds" / "OuterWilds", "notes\n");
  // Half-Life 2 carries a catalogue of its own, which a chosen Steam app may not replace.
  auto own = steam::achievement_list_path(home.data_folder(), "half-life-2");
  ASSERT_TRUE(own);
  testing::write_file(*own, "not a list");
  Shell* shell = testing::open_main_page();
  ASSERT_TRUE(shell);
  WebKitWebView* view = shell->web_view("main");
  ASSERT_TRUE(testing::wait_home_in(view, want.page_lang)) << testing::page_problems(view);
  pump_for(1500ms);
  const std::string tag = want.page_lang;
  const auto hide_toast = [&] { run_js(view, "document.getElementById('toast').className = ''; ''"); };

  // Home: Play on a script without its execute bit.
  run_js(view, "document.querySelector('#main .play').click(); ''");
  check_failure(view, toast, want.starts[0], french_leads()[0], "native-error-home-" + tag + ".png");
  hide_toast();

  // Library: a Windows program with no Wine to start it.
  run_js(view, "document.querySelector('#tabs .tab:nth-child(2)').click(); ''");
  pump_until([&] { return run_js(view, "document.querySelector('#main .game-box') ? 'yes' : ''") == "yes"; }, 20s);
  pump_for(800ms);
  run_js(view,
         "[...document.querySelectorAll('#main .game-box')].find((c) => c.getAttribute('aria-label') === "
         "'Half-Life 2').querySelector('.box-front').click(); ''");
  check_failure(view, toast, want.starts[1], french_leads()[1], "native-error-library-" + tag + ".png");
  hide_toast();

  // Achievements: a Steam app chosen for a game with a catalogue of its own.
  run_js(view, "document.querySelector('#tabs .tab:nth-child(3)').click(); ''");
  pump_for(1200ms);
  run_js(view,
         "import('/js/shell.js').then(({ call }) => call('choose_game', { id: 'half-life-2', app: 220 })).catch(() => "
         "{}); ''");
  check_failure(view, toast, want.starts[2], french_leads()[2], "native-error-achievements-" + tag + ".png");
  hide_toast();

  // Settings: looking for an update with no network.
  run_js(view, "document.querySelector('#side-bottom .tab').click(); ''");
  ASSERT_TRUE(pump_until(
      [&] { return run_js(view, "document.querySelector('#main .row.update .actions .btn') ? 'yes' : ''") == "yes"; },
      20s));
  run_js(view,
         "const r = document.querySelector('#main .row.update'); r.scrollIntoView();"
         " r.querySelector('.actions .btn').click(); ''");
  check_failure(view,
                "(function () { const p = document.querySelector('#main .row.update .now .pill.ko');"
                " return p ? p.textContent : ''; })()",
                want.starts[3], french_leads()[3], "native-error-settings-" + tag + ".png");
  EXPECT_EQ(run_js(view, "window.__zelkProblems.join('\\n')"), "");
  std::fflush(nullptr);
}

void run_failures(const Expect& want) {
  testing::run_isolated({{"LANGUAGE", want.language}}, [&] { show_failures(want); });
}

TEST(NativeErrors, InEnglish) {
  run_failures({"en_US",
                "en",
                {"This file is not a program: ", "Windows program: wine was not found",
                 "this game already has its own achievement list", "update server unreachable: "}});
}

TEST(NativeErrors, InGerman) {
  run_failures({"de_DE",
                "de",
                {"Diese Datei ist kein Programm: ", "Windows-Programm: wine wurde nicht gefunden",
                 "Dieses Spiel hat schon eine eigene Erfolgsliste", "Update-Server nicht erreichbar: "}});
}

TEST(NativeErrors, InSimplifiedChinese) {
  run_failures(
      {"zh_CN",
       "zh-CN",
       {"该文件不是程序：", "Windows 程序：找不到 wine", "这个游戏已有自己的成就列表", "无法连接更新服务器："}});
}

}  // namespace
}  // namespace zelk::shell
