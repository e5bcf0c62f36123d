// The web process's memory across visits of the library screen with 1,000 games,
// each with a real-size cover (about 260 KB): Zelk's own shell, routes and
// command dispatcher on a fresh data folder, then home and library in turn,
// sixteen visits; the web process's resident memory once each screen has its
// covers in view, and the time from the tab's click to the first view (the
// boxes in view drawn with their covers); and the web process's memory on
// home after visits 1, 8 and 16, each time once the engine has made a full
// collection (see `collected_on_home`). The same is measured for a 20-game
// library in a second process, as the reference.
// Goals: flat across visits as the small library is (the engine keeps each
// picture once, and its collector frees the shelves left: once warmed up, the
// visits add nothing that stays once the app is back on home), at most 1.5
// times the small library's figure, and the first view within 100 ms.
//   xvfb-run -a build/bench/library_visits [GAMES] [bare]   (1,000 by default;
//   "bare": the same games without covers, for the shelf's own share)
// Run as root it needs WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "main/dispatch.hpp"
#include "main/shell_invoke.hpp"
#include "main/startup.hpp"
#include "main/works.hpp"
#include "shell/context.hpp"
#include "shell/shell.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A noise picture, which compresses as little as a real cover does.
std::string noise_png(int width, int height, unsigned seed) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  std::mt19937 rng(seed);
  guchar* px = gdk_pixbuf_get_pixels(p);
  const int stride = gdk_pixbuf_get_rowstride(p);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x) px[y * stride + x] = static_cast<guchar>(rng());
  gchar* buf = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(p, &buf, &size, "png", nullptr, "compression", "1", nullptr);
  std::string out(buf, size);
  g_free(buf);
  g_object_unref(p);
  return out;
}

fs::path make_data_folder(int games, bool covers) {
  char tmpl[] = "/tmp/zelk-visits-XXXXXX";
  const fs::path root = ::mkdtemp(tmpl);
  ::setenv("LOCALAPPDATA", root.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
  const fs::path data = root / "Zelk";
  write(
      data / "zelk-launcher.json",
      R"({"intro":false,"sounds":false,"notice_place":"right","notice_size":"medium","hover":true,"discord":false,"discord_app":"","theme":"zelk"})");
  std::vector<std::string> pictures;
  for (unsigned i = 0; i < 8; ++i) pictures.push_back(noise_png(300, 290, i + 1));
  zelk::Json list = zelk::Json::array();
  for (int i = 0; i < games; ++i) {
    const std::string id = "game-" + std::to_string(i);
    if (covers)
      write(data / "zelk-library" / "covers" / (id + ".png"), pictures[static_cast<std::size_t>(i) % pictures.size()]);
    list.push_back({{"id", id},
                    {"name", "Jeu " + std::to_string(i)},
                    {"exe", "/nowhere/" + id},
                    {"cover", covers ? id + ".png" : ""},
                    {"added", 1},
                    {"last", 0}});
  }
  write(data / "zelk-library" / "library.json", zelk::write_json(zelk::Json{{"games", list}}));
  if (covers) std::printf("%d games, covers of %zu KB\n", games, pictures[0].size() >> 10);
  else std::printf("%d games without covers\n", games);
  return root;
}

std::string run_js(WebKitWebView* view, const std::string& script) {
  struct Wait {
    bool done = false;
    std::string value;
  } wait;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          char* s = jsc_value_to_string(v);
          w->value = s ? s : "";
          g_free(s);
          g_object_unref(v);
        }
        w->done = true;
      },
      &wait);
  while (!wait.done) g_main_context_iteration(nullptr, TRUE);
  return wait.value;
}

bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    g_usleep(20000);
  }
  return false;
}

// Waits on the main loop itself, woken every few milliseconds: a sleep between
// polls would hold back the answers of the app's scheme (the covers) the page
// is waiting for. The check should be cheap: one that lays out the page would
// slow what it measures.
bool pump_awake_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const guint wake = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const auto end = std::chrono::steady_clock::now() + limit;
  bool seen = false;
  while (!(seen = done()) && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
  return seen;
}

void pump_for(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  pump_until([&] { return std::chrono::steady_clock::now() >= end; }, std::chrono::seconds(600));
}

std::vector<int> children_of(int pid) {
  std::vector<int> out;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream in(task.path() / "children");
    for (int c; in >> c;) {
      out.push_back(c);
      for (int g : children_of(c)) out.push_back(g);
    }
  }
  return out;
}

// Resident KiB of the web processes among our descendants.
long web_process_kib() {
  long total = 0;
  for (int pid : children_of(::getpid())) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("WebKitWebProces", 0) != 0) continue;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) total += std::atol(line.c_str() + 6);
    }
  }
  return total;
}

// What one run measured, printed by the reference run for the main one.
struct Figures {
  double slowest = 0;    // the slowest first view, in ms
  double first_mib = 0;  // after the first visit
  double last_mib = 0;   // after the last one
  // On home after a full collection: after the first visit, after the engine
  // has warmed up (`kWarmVisits`), and after the last visit.
  double home_first = 0;
  double home_warm = 0;
  double home_last = 0;
};

// The first visits grow the web process by some MiB that stay after a full
// collection, as the engine's caches fill (about 15 MiB by visit 8 at 20 games
// as at 1,000; up to 46 MiB at 1,000 when the C library kept the large blocks
// freed, see platform/engine_memory.hpp). Flat is judged over them and past them.
constexpr int kWarmVisits = 8;
constexpr int kVisits = 16;
constexpr int kReferenceGames = 20;

// What a visit leaves is freed by the engine's collector: by a young
// collection if nothing collected it during the visit, else only by a full one,
// which an idle page gets anywhere from seconds to many minutes later. How much
// is held at a given time after the visits tells when the collector last ran,
// not what the page keeps, so the bench asks the page's engine for a full
// collection, through an extension of its own.
// The engine loads the bench's web process extension (`collector_extension`),
// set on the shell's context just before its web process starts.
void load_collector() {
  g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT);
  g_signal_add_emission_hook(
      g_signal_lookup("initialize-web-extensions", WEBKIT_TYPE_WEB_CONTEXT), 0,
      [](GSignalInvocationHint*, guint, const GValue* values, gpointer) -> gboolean {
        webkit_web_context_set_web_extensions_directory(WEBKIT_WEB_CONTEXT(g_value_get_object(&values[0])),
                                                        ZELK_COLLECTOR_DIR);
        return TRUE;
      },
      nullptr, nullptr);
}

// The web process's memory on home once the page's engine has made a full
// collection, asked of the extension, which answers once it is made: the
// lowest figure of the ten seconds after it, as freed pages go back to the
// system a moment later. Nothing when the page did not answer.
std::optional<double> collected_on_home(WebKitWebView* view, const char* after) {
  struct Wait {
    bool done = false;
    bool collected = false;
  } wait;
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new("collect", nullptr), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        if (WebKitUserMessage* reply =
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          w->collected = std::string_view(webkit_user_message_get_name(reply)) == "collected";
          g_object_unref(reply);
        }
        w->done = true;
      },
      &wait);
  if (!pump_until([&] { return wait.done; }, 60s) || !wait.collected) {
    std::printf("home %s: the page's engine did not answer the request for a full collection\n", after);
    return std::nullopt;
  }
  double lowest = web_process_kib() / 1024.0;
  for (int i = 0; i < 5; ++i) {
    pump_for(2s);
    lowest = std::min(lowest, web_process_kib() / 1024.0);
  }
  std::printf("home %s, after a full collection: web process %6.0f MiB\n", after, lowest);
  return lowest;
}

// The same bench on a small library, in a process of its own (the engine is
// set up once per process): its figures are the reference for the large one's.
std::optional<Figures> reference_run(bool covers) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  std::string quoted = "'";
  for (char c : self.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command =
      quoted + " " + std::to_string(kReferenceGames) + (covers ? " covers" : " bare") + " reference";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::optional<Figures> figures;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    Figures f;
    if (std::sscanf(line, "reference %lf %lf %lf %lf %lf %lf", &f.slowest, &f.first_mib, &f.last_mib, &f.home_first,
                    &f.home_warm, &f.home_last) == 6)
      figures = f;
  }
  if (::pclose(pipe) != 0) return std::nullopt;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int games = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  ::setenv("GDK_BACKEND", "x11", 1);
  const bool covers = !(argc > 2 && std::string(argv[2]) == "bare");
  // The reference run ends with a line of its figures, for the main run to read.
  const bool reference = argc > 3 && std::string(argv[3]) == "reference";
  const fs::path root = make_data_folder(games, covers);
  load_collector();
  zelk::shell::ShellContext context = zelk::shell::build_shell_context();
  zelk::app::add_page_routes(context);
  static zelk::app::Works* works = nullptr;
  auto invoke = [](zelk::shell::Invocation call) { return zelk::app::dispatch_invocation(std::move(call), works); };
  auto shell = zelk::shell::Shell::build(std::move(context), nullptr, invoke);
  if (!shell) return 3;
  works = new zelk::app::Works(zelk::app::make_works(**shell));
  if (!zelk::app::start_workers_with(**shell, zelk::app::WorkerTable{})) return 4;
  WebKitWebView* view = (*shell)->web_view("main");
  auto yes = [&](const std::string& condition) {
    return run_js(view, "(function () { try { return (" + condition +
                            ") ? 'yes' : ''; } catch (e) { return ''; } })()") == "yes";
  };
  // The page's state from its own module: the import answers later, so the first
  // polls find nothing yet.
  const std::string state =
      "(window.__zelkState || (import('/js/shell.js').then((m) => { window.__zelkState = m.state; }), null))";
  if (!pump_until(
          [&] {
            return yes("((s) => s && s.library && s.library.length && document.querySelector('#main .hero'))(" + state +
                       ")");
          },
          120s)) {
    std::fprintf(stderr, "the home screen did not show\n");
    return 5;
  }
  pump_for(3s);
  std::printf("start (home):    web process %6.0f MiB\n", web_process_kib() / 1024.0);
  // The boxes of the shelf (`all`), and whether those in view are all filled
  // (marked near, their contents written) and, with covers, shaped: a shelf of
  // shaped, empty cases would draw much faster.
  const std::string in_view =
      " const m = document.getElementById('main'); const r = m.getBoundingClientRect();"
      " const all = [...m.querySelectorAll('.game-box')];"
      " const b = all.filter((x) => { const c = x.getBoundingClientRect(); return c.bottom > r.top && c.top < "
      "r.bottom; });"
      " const shown = b.length > 0 && b.every((x) => x.hasAttribute('data-near') && !x.hasAttribute('data-later')" +
      std::string(covers ? " && x.style.aspectRatio !== ''" : "") + ");";
  const std::string covers_in_view =
      "(() => {" + in_view + " return all.length === " + std::to_string(games) + " && shown; })()";
  // The first view, timed in the page from the click: the frame after the one
  // in which the boxes in view are all shown and the shelf reaches the bottom
  // of the view, so the frame that showed them has been drawn. Polling from
  // here would add its own round trips and layouts.
  // Beside it, the click's own task and the start of the frame that shows the
  // boxes: what is the page's work, what the engine's drawing of that frame.
  const std::string click_and_time =
      "(() => { window.__firstView = -1; const t0 = performance.now();"
      " document.querySelectorAll('#tabs .tab')[1].click(); window.__clickTask = performance.now() - t0;"
      " const ready = () => {" +
      in_view + " const full = all.length === " + std::to_string(games) +
      " || (all.length > 0 && all[all.length - 1].getBoundingClientRect().top >= r.bottom);"
      " return full && shown; };"
      " const look = () => requestAnimationFrame(() => { if (!ready()) { look(); return; }"
      " window.__shownFrame = performance.now() - t0;"
      " requestAnimationFrame(() => { window.__firstView = performance.now() - t0; }); });"
      " look(); })()";
  std::vector<double> firsts, visits_mib;
  double home_first = 0, home_warm = 0, home_last = 0;
  for (int visit = 1; visit <= kVisits; ++visit) {
    const auto t0 = std::chrono::steady_clock::now();
    run_js(view, click_and_time);
    if (!pump_awake_until([&] { return yes("window.__firstView >= 0"); }, 300s)) {
      std::fprintf(stderr, "visit %d: the first view did not show\n", visit);
      return 6;
    }
    if (!pump_until([&] { return yes(covers_in_view); }, 300s)) {
      std::fprintf(stderr, "visit %d: the covers did not show\n", visit);
      return 6;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    pump_for(3s);
    const double first = std::atof(run_js(view, "String(window.__firstView)").c_str());
    const double task = std::atof(run_js(view, "String(window.__clickTask)").c_str());
    const double frame = std::atof(run_js(view, "String(window.__shownFrame)").c_str());
    const double mib = web_process_kib() / 1024.0;
    std::printf(
        "library visit %d: web process %6.0f MiB   (first view after %.0f ms: click's task %.0f ms, its frame begun at "
        "%.0f ms; every card and the covers in view after %.0f ms)\n",
        visit, mib, first, task, frame, ms);
    firsts.push_back(first);
    visits_mib.push_back(mib);
    run_js(view, "document.querySelectorAll('#tabs .tab')[0].click()");
    pump_for(2s);
    if (visit == 1 || visit == kWarmVisits || visit == kVisits) {
      const std::string after = "after visit " + std::to_string(visit);
      const auto home = collected_on_home(view, after.c_str());
      if (!home) return 7;
      (visit == 1 ? home_first : visit == kWarmVisits ? home_warm : home_last) = *home;
    }
  }
  const Figures mine{*std::max_element(firsts.begin(), firsts.end()),
                     visits_mib.front(),
                     visits_mib.back(),
                     home_first,
                     home_warm,
                     home_last};
  if (reference) {
    std::printf("reference %.1f %.1f %.1f %.1f %.1f %.1f\n", mine.slowest, mine.first_mib, mine.last_mib,
                mine.home_first, mine.home_warm, mine.home_last);
  } else {
    std::printf("first view at most %.0f ms (goal: under 100 ms) %s\n", mine.slowest,
                mine.slowest < 100 ? "ok" : "MISSED");
    std::fflush(stdout);
    if (const auto small = reference_run(covers)) {
      // Flat: what the visits left on home, once collected, against the same
      // figures of the small library, with a margin of 10 MiB: over the
      // warming up, and past it.
      const double warmed = mine.home_warm - mine.home_first;
      const double small_warmed = small->home_warm - small->home_first;
      const double grown = mine.home_last - mine.home_warm;
      const double small_grown = small->home_last - small->home_warm;
      const double ratio = mine.last_mib / small->last_mib;
      std::printf("the same at %d games: first view at most %.0f ms\n", kReferenceGames, small->slowest);
      std::printf(
          "web process after the last visit: %.0f MiB against %.0f MiB at %d games = %.2fx (goal: at most "
          "1.5x) %s\n",
          mine.last_mib, small->last_mib, kReferenceGames, ratio, ratio <= 1.5 ? "ok" : "MISSED");
      std::printf("visit 1 -> visit %d, on the library: %+.0f MiB against %+.0f MiB at %d games\n", kVisits,
                  mine.last_mib - mine.first_mib, small->last_mib - small->first_mib, kReferenceGames);
      std::printf(
          "home after visit 1 -> after visit %d (the warming up), each after a full collection: %+.0f MiB against "
          "%+.0f MiB at %d games (goal: as the small library) %s\n",
          kWarmVisits, warmed, small_warmed, kReferenceGames, warmed <= small_warmed + 10 ? "ok" : "MISSED");
      std::printf(
          "home after visit %d -> after visit %d, each after a full collection: %+.0f MiB against %+.0f MiB at %d "
          "games (goal: flat, as the small library) %s\n",
          kWarmVisits, kVisits, grown, small_grown, kReferenceGames, grown <= small_grown + 10 ? "ok" : "MISSED");
    } else {
      std::printf("the %d-game reference run failed\n", kReferenceGames);
    }
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  std::fflush(nullptr);
  std::_Exit(0);
}
