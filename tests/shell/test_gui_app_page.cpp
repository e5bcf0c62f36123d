// The real main page in Zelk's own shell (WebKitGTK, the app's scheme, policy
// and bridge) with the real command dispatcher on a fixture data folder, run in
// a fresh network namespace so nothing the page or the program does reaches a
// network. It fails on any script error or policy violation the engine reports,
// checks the home screen built from the real `library` reply, and leaves a
// screenshot of the window in the build folder for review.
#include <cairo.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "gui_support.hpp"
#include "main/dispatch.hpp"
#include "main/startup.hpp"
#include "main/works.hpp"
#include "shell/context.hpp"
#include "shell/shell.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace zelk::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
using testing::run_js;

constexpr const char* isolated_flag = "ZELK_PAGE_TEST_ISOLATED";

// Runs a program with extra environment variables and gives its exit status, or
// -1 when it could not be started or did not end normally.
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

bool have(const char* program) {
  return run_program({"sh", "-c", std::string("command -v ") + program + " >/dev/null"}, {}) == 0;
}

// The current test again, in a new user and network namespace where only a
// loopback that is down exists; with a private session bus when one can be had.
// nullopt when this machine refuses new namespaces.
std::optional<int> rerun_isolated(const std::map<std::string, std::string>& env) {
  if (!have("unshare") || run_program({"unshare", "-rn", "true"}, {}) != 0) return std::nullopt;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> argv{"unshare", "-rn", "--"};
  if (have("dbus-run-session")) argv.insert(argv.end(), {"dbus-run-session", "--"});
  argv.insert(argv.end(), {self, std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()});
  auto with = env;
  with[isolated_flag] = "1";
  // Accessibility would look for a bus of the desktop, which is not here.
  with["NO_AT_BRIDGE"] = "1";
  return run_program(argv, with);
}

std::vector<std::string> network_interfaces() {
  std::vector<std::string> names;
  if (struct if_nameindex* list = if_nameindex()) {
    for (auto* i = list; i->if_index != 0; ++i) names.emplace_back(i->if_name);
    if_freenameindex(list);
  }
  return names;
}

// A small cover picture, written with cairo so the file is a real PNG.
void write_cover(const fs::path& path) {
  fs::create_directories(path.parent_path());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 160);
  cairo_t* cr = cairo_create(s);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 120, 160);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.95, 0.45, 0.2);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.25, 0.1, 0.45);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// The data folder of a user with two games, the second started an hour ago and
// with a cover; the intro and the sounds off.
void write_fixture(const testing::TempHome& home) {
  fs::path data = home.data_folder();
  fs::path games = home.root() / "games";
  testing::write_file(games / "hl2" / "hl2.exe", "MZ");
  testing::write_file(games / "outer-wilds" / "OuterWilds", "#!/bin/sh\n");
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
  testing::write_file(data / "zelk-library" / "library.json", write_json(root));
  testing::write_file(data / "zelk-launcher.json",
                      R"({"intro":false,"sounds":false,"notice_place":"right","notice_size":"medium",)"
                      R"("hover":true,"discord":false,"discord_app":"","theme":"zelk"})");
}

// Everything the engine tells the page about its own failures: script errors,
// failed loads, unhandled rejections, policy violations, console errors.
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

struct Expect {
  const char* language;   // LANGUAGE for the program
  const char* page_lang;  // the page's chosen language
  const char* kicker;     // how the hero's kicker starts
  const char* home_tab;   // the first tab's label
  const char* screenshot;
};

// The child's whole run: the program's shell and dispatcher on the fixture,
// the page loaded under the probe, then the checks and the screenshot.
void show_home(const Expect& want) {
  ASSERT_EQ(network_interfaces(), std::vector<std::string>{"lo"}) << "the test must see no network";
  testing::TempHome home;
  write_fixture(home);
  testing::prepare_gui_environment();

  static app::Works* works = nullptr;
  auto invoke = [](Invocation call) {
    if (!works) return false;
    app::Call c;
    c.name = std::move(call.name);
    c.args = std::move(call.args);
    c.respond = [respond = std::move(call.respond)](app::Answer a) { respond(a.ok, std::move(a.body)); };
    return app::dispatch_command(std::move(c), *works);
  };
  auto built = Shell::build(build_shell_context(), nullptr, invoke);
  ASSERT_TRUE(built) << built.error();
  Shell* shell = *built;
  works = new app::Works(app::make_works(*shell));
  // The hook as the program runs it, without the background threads: with the
  // intro off it shows "main" itself.
  ASSERT_TRUE(app::start_workers_with(*shell, app::WorkerTable{}));

  WebKitWebView* view = shell->web_view("main");
  WebKitUserScript* probe = webkit_user_script_new(problem_probe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), probe);
  webkit_user_script_unref(probe);
  // The first load began before the probe was there.
  webkit_web_view_reload(view);

  // Home is drawn once the language is settled (the page may reload once for it)
  // and the library has answered.
  const std::string settled = std::string("(function () { try { return document.documentElement.lang === '") +
                              want.page_lang + "' && window.__zelkProblems && document.querySelector('#main .hero')" +
                              " && state.library ? 'yes' : ''; } catch (e) { return ''; } })()";
  bool shown = pump_until([&] { return !webkit_web_view_is_loading(view) && run_js(view, settled) == "yes"; }, 30s);
  std::string problems = run_js(view, "window.__zelkProblems ? window.__zelkProblems.join('\\n') : 'no probe'");
  ASSERT_TRUE(shown) << "home not shown; lang " << run_js(view, "document.documentElement.lang") << "; problems:\n"
                     << problems;
  EXPECT_TRUE(gtk_widget_get_visible(shell->window_widget("main")));

  // Let the entrance animation, the fonts and the sounds finish.
  pump_for(1500ms);
  EXPECT_EQ(run_js(view, "window.__zelkProblems.join('\\n')"), "");

  // The real library reply: both games, the covered one as a data URL.
  EXPECT_EQ(run_js(view, "JSON.stringify(state.library.map((g) => [g.id, g.found, (g.cover_url || '').slice(0, 22)]))"),
            R"([["half-life-2",true,""],["outer-wilds",true,"data:image/png;base64,"]])");
  EXPECT_EQ(run_js(view, "document.querySelector('#main .hero h1').textContent"), "Outer Wilds");
  std::string kicker = run_js(view, "document.querySelector('#main .hero .kicker').textContent");
  EXPECT_EQ(kicker.rfind(want.kicker, 0), 0u) << kicker;
  EXPECT_NE(run_js(view, "document.querySelector('#main .hero-cover').style.backgroundImage").find("data:image/png"),
            std::string::npos);
  EXPECT_EQ(run_js(view, "document.querySelector('#main .play').disabled ? 'off' : 'on'"), "on");
  EXPECT_EQ(run_js(view, "document.querySelector('#tabs .tab').textContent.trim()"), want.home_tab);
  EXPECT_EQ(run_js(view, "document.getElementById('zelk-version').textContent.trim()"), "Zelk 0.19.14");
  // The theme's font face is the one the text is drawn in.
  EXPECT_EQ(run_js(view, "document.fonts.check('16px Satoshi') && [...document.fonts].some((f) => f.family.replace(/\"/g, '') === 'Satoshi' && f.status === 'loaded') ? 'yes' : 'no'"),
            "yes");

  // The probe hears the engine: a fetch of a page file is refused by the policy
  // and reported, while the sounds folder is open to fetch.
  run_js(view, "window.__fetched = ''; Promise.all([fetch('app.js').then(() => 'open', () => 'refused'),"
               " fetch('sounds/click.mp3').then((r) => r.ok ? 'open' : 'status', () => 'refused')])"
               ".then((l) => { window.__fetched = l.join(' '); })");
  pump_until([&] { return !run_js(view, "window.__fetched").empty(); }, 10s);
  EXPECT_EQ(run_js(view, "window.__fetched"), "refused open");
  std::string heard = run_js(view, "window.__zelkProblems.join('\\n')");
  EXPECT_NE(heard.find("policy violation: connect-src"), std::string::npos) << heard;

  fs::path shot = testing::screenshot_path(want.screenshot);
  EXPECT_TRUE(testing::write_snapshot(view, shot)) << shot;
  std::fflush(nullptr);
}

void run_page_test(const Expect& want) {
  if (std::getenv(isolated_flag)) {
    show_home(want);
    return;
  }
  auto status = rerun_isolated({{"LANGUAGE", want.language}});
  if (!status) GTEST_SKIP() << "no network namespace can be made here (unshare -rn is refused): the page test needs one";
  EXPECT_EQ(*status, 0) << "the isolated run failed (its output is above)";
}

TEST(AppPage, HomeFromTheRealLibraryInFrench) {
  run_page_test({"fr_FR", "fr", "Dernier jeu lancé · il y a 1 h", "Accueil", "main-home-fr.png"});
}

TEST(AppPage, HomeFromTheRealLibraryInEnglish) {
  run_page_test({"en_US", "en", "Last game started", "Home", "main-home-en.png"});
}

TEST(AppPage, HomeFromTheRealLibraryInGerman) {
  run_page_test({"de_DE", "de", "Zuletzt gestartet", "Startseite", "main-home-de.png"});
}

}  // namespace
}  // namespace zelk::shell
