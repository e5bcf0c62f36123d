// A window whose web process dies, in the real shell: the page is loaded again
// and answers commands, the program still ends cleanly when asked, and a page
// that keeps dying gives way to a native message with a way to quit.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "gui_support.hpp"
#include "shell/context.hpp"
#include "shell/main_thread.hpp"
#include "shell/shell.hpp"
#include "support/temp_home.hpp"

namespace zelk::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using testing::run_js;

// The web processes this test process started, by pid.
std::set<pid_t> web_processes() {
  std::set<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the name may hold spaces, so read from its ')'.
    auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // The kernel keeps 15 bytes of the name: "WebKitWebProces".
    if (parent == getpid() && line.substr(open + 1, close - open - 1) == std::string("WebKitWebProcess").substr(0, 15))
      found.insert(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Sends the signal until the process has ended. The engine's own fault handler
// takes a SIGSEGV sent from outside once and puts the default action back (a
// real fault happens again and ends the process): the next one goes through.
bool kill_until_gone(pid_t pid, int signal) {
  return pump_until(
      [&] {
        if (!running(pid)) return true;
        kill(pid, signal);
        testing::pump_for(100ms);
        return !running(pid);
      },
      10s);
}

// Every page of the test's own: it answers through the bridge.
ShellContext echo_context() {
  ShellContext ctx;
  ctx.version = "0.19.14";
  ctx.assets = [](std::string_view path) -> std::optional<ServedFile> {
    if (!path.ends_with(".html")) return std::nullopt;
    return ServedFile{"<!doctype html><body style='background:#123'><p>page</p></body>", "text/html",
                      page_policy(path)};
  };
  return ctx;
}

class PageRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::prepare_gui_environment();
    // The kills below would otherwise leave core files behind.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    before = web_processes();
    auto built = Shell::build(echo_context(), nullptr, [](Invocation call) {
      if (call.name != "echo") return false;
      call.respond(true, write_json(call.args));
      return true;
    });
    ASSERT_TRUE(built) << built.error();
    shell = *built;
    shell->show_window("main");
  }

  // Builds the window when it is not "main" (which must be open first), and
  // gives its web process once its page answers.
  pid_t open_window(const std::string& label) {
    if (label != "main") {
      AppHandle::WindowSpec spec;
      spec.label = label;
      spec.page = label + ".html";
      spec.width = 440;
      spec.height = 112;
      spec.resizable = false;
      spec.focusable = false;
      EXPECT_TRUE(shell->build_window(spec));
      shell->show_window_inactive(label);
    }
    EXPECT_TRUE(answers(label, 20s));
    return new_web_process();
  }

  // The one web process started since the last look, or 0.
  pid_t new_web_process() {
    pid_t found = 0;
    pump_until(
        [&] {
          std::set<pid_t> now = web_processes();
          int fresh = 0;
          for (pid_t p : now)
            if (!before.contains(p)) ++fresh, found = p;
          return fresh == 1;
        },
        10s);
    before = web_processes();
    return found;
  }

  // Whether the window's page answers a command within `limit`.
  bool answers(const std::string& label, std::chrono::milliseconds limit) {
    WebKitWebView* view = shell->web_view(label);
    return pump_until(
        [&] {
          if (webkit_web_view_is_loading(view)) return false;
          return run_js(view,
                        "window.__ZELK__ ? (window.answer = undefined, __ZELK__.core.invoke('echo', { n: 7 })"
                        ".then((v) => { window.answer = JSON.stringify(v); }), 'asked') : ''") == "asked" &&
                 pump_until([&] { return run_js(view, "String(window.answer)") == "{\"n\":7}"; }, 1s);
        },
        limit);
  }

  // Ends the run as the page's close button does, on the main thread; run()'s code.
  int close_from_the_page_and_run() {
    run_js(shell->web_view("main"), "setTimeout(() => __ZELK__.window.getCurrent().close(), 100); ''");
    return shell->run();
  }

  std::set<pid_t> before;
  Shell* shell = nullptr;
};

struct Death {
  const char* label;
  int signal;
};

TEST_F(PageRestart, AKilledPageIsLoadedAgainAndStillAnswers) {
  bool first = true;
  for (const Death& d : {Death{"main", SIGKILL}, Death{"main", SIGSEGV}, Death{"notify", SIGKILL}}) {
    SCOPED_TRACE(std::string(d.label) + " " + strsignal(d.signal));
    if (!first) SetUp();
    first = false;
    pid_t victim = open_window("main");
    if (std::string(d.label) != "main") victim = open_window(d.label);
    ASSERT_GT(victim, 0);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(kill_until_gone(victim, d.signal));
    EXPECT_TRUE(answers(d.label, 5s)) << "the page is back";
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("zelk: the web process of the window \"" + std::string(d.label) +
                        "\" crashed; loading its page again"),
              std::string::npos)
        << said;
    pid_t successor = new_web_process();
    EXPECT_GT(successor, 0);
    EXPECT_NE(successor, victim);
    EXPECT_EQ(close_from_the_page_and_run(), 0);
    EXPECT_FALSE(shell->has_window("main"));
  }
}

// The first label in the window's content that is not the page.
GtkWidget* stopped_message(GtkWidget* window) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  if (!child || WEBKIT_IS_WEB_VIEW(child) || !GTK_IS_CONTAINER(child)) return nullptr;
  return child;
}

std::string texts_of(GtkWidget* box, GtkWidget** button) {
  std::string texts;
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  for (GList* l = children; l; l = l->next) {
    if (GTK_IS_LABEL(l->data)) texts += std::string(gtk_label_get_text(GTK_LABEL(l->data))) + "|";
    if (GTK_IS_BUTTON(l->data)) {
      texts += std::string("[") + gtk_button_get_label(GTK_BUTTON(l->data)) + "]";
      if (button) *button = GTK_WIDGET(l->data);
    }
  }
  g_list_free(children);
  return texts;
}

TEST_F(PageRestart, TheThirdDeathWithinAMinuteLeavesANativeMessageWithAWayToQuit) {
  // The message is in the user's language: French here.
  const char* was = std::getenv("LANGUAGE");
  const std::string before_language = was ? was : "";
  ::setenv("LANGUAGE", "fr_FR", 1);
  struct Restore {
    bool had;
    std::string value;
    ~Restore() { had ? ::setenv("LANGUAGE", value.c_str(), 1) : ::unsetenv("LANGUAGE"); }
  } restore{was != nullptr, before_language};
  pid_t victim = open_window("main");
  pid_t notify_victim = open_window("notify");
  ::testing::internal::CaptureStderr();
  for (int death = 1; death <= 3; ++death) {
    ASSERT_GT(victim, 0);
    ASSERT_GT(notify_victim, 0);
    ASSERT_TRUE(kill_until_gone(victim, SIGKILL));
    ASSERT_TRUE(kill_until_gone(notify_victim, SIGKILL));
    if (death == 3) break;
    ASSERT_TRUE(answers("main", 20s)) << death;
    ASSERT_TRUE(answers("notify", 20s)) << death;
    // Both pages answer, so both new processes run; which serves which window
    // does not matter, both are killed.
    victim = notify_victim = 0;
    for (pid_t p : web_processes())
      if (!before.contains(p)) (victim ? notify_victim : victim) = p;
    before = web_processes();
  }
  GtkWidget* main = shell->window_widget("main");
  GtkWidget* notify = shell->window_widget("notify");
  ASSERT_TRUE(pump_until([&] { return stopped_message(main) && stopped_message(notify); }, 10s));
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("zelk: the web process of the window \"main\" crashed; it stopped three times within a minute, "
                      "so its page is not loaded again"),
            std::string::npos)
      << said;

  GtkWidget* quit = nullptr;
  EXPECT_EQ(texts_of(stopped_message(main), &quit),
            "L’affichage de Zelk s’est arrêté trois fois en une minute. Quitte Zelk puis relance-le.|[Quitter Zelk]");
  EXPECT_EQ(texts_of(stopped_message(notify), nullptr),
            "L’affichage des notifications s’est arrêté trois fois en une minute.|");
  ASSERT_NE(quit, nullptr);
  GdkPixbuf* shot = testing::screen_grab(main);
  if (shot) {
    gdk_pixbuf_save(shot, testing::screenshot_path("main-stopped-fr.png").c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
  }

  // No page comes back, and nothing sent to the window reaches a page.
  EXPECT_TRUE(shell->emit("zelk-achievements", "main", Json::object()));
  testing::pump_for(500ms);
  EXPECT_TRUE(stopped_message(main));
  EXPECT_TRUE(shell->has_window("notify"));
  shell->set_window_size("notify", 317, 81);
  EXPECT_TRUE(pump_until([&] { return gtk_widget_get_allocated_width(notify) == 317; }, 5s));

  // The button ends the run as closing the window does.
  post([quit] { gtk_button_clicked(GTK_BUTTON(quit)); });
  EXPECT_EQ(shell->run(), 0);
  EXPECT_FALSE(shell->has_window("main"));
}

}  // namespace
}  // namespace zelk::shell
