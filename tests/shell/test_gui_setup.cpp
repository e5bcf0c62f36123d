// The shell's run: the set-up hook on the main thread, a failing hook's stop,
// the exit request, and the native file dialog asked for from a worker.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <thread>

#include "gui_support.hpp"
#include "shell/context.hpp"
#include "shell/main_thread.hpp"
#include "shell/shell.hpp"
#include "support/temp_home.hpp"

namespace zelk::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

// Serves a single page: a path other than "/index.html" gets nullopt. Each call builds a new
// context, so a test can replace its assets before handing it to Shell::build.
ShellContext plain_context() {
  ShellContext ctx;
  ctx.version = "0.19.14";
  ctx.assets = [](std::string_view path) -> std::optional<ServedFile> {
    if (path != "/index.html") return std::nullopt;
    return ServedFile{"<!doctype html><p>x</p>", "text/html", page_policy(path)};
  };
  return ctx;
}

TEST(ShellRun, TheHookRunsOnceOnTheMainThreadAndAnExitRequestEndsTheLoop) {
  testing::prepare_gui_environment();
  testing::TempHome home;
  static std::atomic<int> runs{0};
  // Set in the hook and read after run() has returned, to prove that the hook was called once and
  // on the main thread.
  static std::atomic<bool> on_main{false};
  // Static for the hook, which captures nothing; counted afresh at each run.
  runs = 0;
  on_main = false;
  auto built = Shell::build(
      plain_context(),
      [](AppHandle& app) -> Status {
        ++runs;
        on_main = on_main_thread();
        EXPECT_TRUE(app.show_window("main"));
        // From another thread, as the updater does after installing.
        std::thread([&app] {
          // The wait lets the hook return first, since request_exit is expected to give false
          // while no loop runs. The thread is detached because joining it here would hold the
          // hook, and so the main thread, until the request had been made.
          std::this_thread::sleep_for(200ms);
          EXPECT_TRUE(app.request_exit(7));
        }).detach();
        return {};
      },
      nullptr);
  ASSERT_TRUE(built) << built.error();
  // A refused request leaves nothing behind: run() below still ends with the worker's 7, not this
  // 1.
  EXPECT_FALSE((*built)->request_exit(1)) << "no loop runs yet";
  EXPECT_EQ((*built)->run(), 7);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(on_main);
  // An exit request ends the loop but leaves the window in place and visible, whereas a close from
  // the page removes it.
  EXPECT_TRUE(gtk_widget_get_visible((*built)->window_widget("main")));
}

// The hook's failure does not show in build(), which succeeds. It comes out of run(), as the code
// 101 and a line on stderr that ends with the hook's own text.
TEST(ShellRun, AFailingHookStopsWithItsText) {
  testing::prepare_gui_environment();
  testing::TempHome home;
  auto built = Shell::build(
      plain_context(), [](AppHandle&) -> Status { return fail("failed to spawn thread: boom"); }, nullptr);
  ASSERT_TRUE(built) << built.error();
  ::testing::internal::CaptureStderr();
  int code = (*built)->run();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  EXPECT_NE(err.find("Failed to setup app: error encountered during setup hook: failed to spawn thread: boom"),
            std::string::npos)
      << err;
}

TEST(ShellRun, ClosingMainFromItsPageEndsTheRunWithZero) {
  testing::prepare_gui_environment();
  testing::TempHome home;
  ShellContext ctx = plain_context();
  ctx.assets = [](std::string_view path) -> std::optional<ServedFile> {
    if (path == "/index.html")
      return ServedFile{"<!doctype html><script src='close.js'></script>", "text/html", page_policy(path)};
    // The page's relative "close.js" arrives here as "/close.js". Its timer closes the window 100
    // ms after the script runs, and that close must end run() with 0.
    if (path == "/close.js")
      return ServedFile{"setTimeout(() => __ZELK__.window.getCurrent().close(), 100);", "text/javascript", {}};
    return std::nullopt;
  };
  auto built = Shell::build(
      std::move(ctx),
      [](AppHandle& app) -> Status {
        app.show_window("main");
        return {};
      },
      nullptr);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ((*built)->run(), 0);
  EXPECT_FALSE((*built)->has_window("main"));
}

// Gives the visible file chooser, the last one listed if there are several, or nullptr. Only the
// list is freed: the widget still belongs to GTK, so the caller must not unref it.
GtkWidget* find_file_dialog() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  }
  g_list_free(all);
  return found;
}

TEST(FileDialog, AWorkerGetsThePickedPathOrNothingWhenCancelled) {
  testing::prepare_gui_environment();
  testing::TempHome home;
  std::filesystem::path game = home.root() / "Jeu" / "GAME.EXE";
  testing::write_file(game, "MZ");
  auto built = Shell::build(plain_context(), nullptr, nullptr);
  ASSERT_TRUE(built) << built.error();
  Shell* shell = *built;

  // The dialog runs its own loop inside the posted call: the test answers it
  // from a timer of that loop.
  struct Answerer {
    bool accept = true;
    std::filesystem::path file;
    std::string title, filter_name;
    // The two filter flags start as the opposite of what is expected, so a dialog without a filter
    // fails the checks.
    bool upper_case_shown = false, other_shown = true, answered = false;
  };
  for (bool accept : {true, false}) {
    Answerer answerer;
    answerer.accept = accept;
    answerer.file = game;
    guint timer = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
          auto* a = static_cast<Answerer*>(data);
          GtkWidget* dialog = find_file_dialog();
          // The timer keeps running before the dialog appears and after it is answered, so its id
          // is still valid for g_source_remove below.
          if (!dialog || a->answered) return G_SOURCE_CONTINUE;
          a->title = gtk_window_get_title(GTK_WINDOW(dialog));
          GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
          if (filter) {
            a->filter_name = gtk_file_filter_get_name(filter);
            // The filter is asked directly, with only a display name filled in: "GAME.EXE" must
            // pass a filter made from "exe", and "notes.txt" must not.
            GtkFileFilterInfo info{};
            info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
            info.display_name = "GAME.EXE";
            a->upper_case_shown = gtk_file_filter_filter(filter, &info);
            info.display_name = "notes.txt";
            a->other_shown = gtk_file_filter_filter(filter, &info);
          }
          if (a->accept) {
            gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), a->file.c_str());
            char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
            bool ready = chosen && a->file == chosen;
            g_free(chosen);
            if (!ready) return G_SOURCE_CONTINUE;  // the chooser selects on its own time
          }
          a->answered = true;
          gtk_dialog_response(GTK_DIALOG(dialog), a->accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
          return G_SOURCE_CONTINUE;
        },
        &answerer);
    std::atomic<bool> done{false};
    // Starts as a value that neither round expects, so the cancelled round passes only if
    // pick_file really gave nullopt.
    std::optional<std::string> picked = "unset";
    std::thread worker([&] {
      picked = shell->pick_file("Le programme du jeu", AppHandle::FileFilter{"exe", {"exe"}});
      done = true;
    });
    // The main thread has to keep pumping here: the dialog runs on it, and a join at this point
    // would wait for an answer that could never come.
    bool finished = pump_until([&] { return done.load(); }, 30s);
    // Removed on both paths before answerer goes out of scope, as the timer holds a pointer to it.
    g_source_remove(timer);
    if (!finished) {
      worker.detach();
      FAIL() << "the dialog was not answered";
    }
    worker.join();
    EXPECT_EQ(answerer.title, "Le programme du jeu");
    EXPECT_EQ(answerer.filter_name, "exe");
    EXPECT_TRUE(answerer.upper_case_shown) << "extensions match whatever their case";
    EXPECT_FALSE(answerer.other_shown);
    if (accept) EXPECT_EQ(picked, game.string());
    else EXPECT_EQ(picked, std::nullopt);
  }
}

}  // namespace
}  // namespace zelk::shell
