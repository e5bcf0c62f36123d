// From Steam writing an unlock into its statistics file to the notice window
// mapped with its card painted, in the real program: Zelk's shell, routes and
// command dispatcher, the window "main" shown, the real achievements thread on a
// fake Steam home (150 followed games of 50 achievements, each with its icons),
// and the notice queue, its thread and the window "notify" as they run for users.
// Each unlock comes alone, once the notice before has gone, at a moment spread
// evenly over the watcher's one-second period. Goal: 300 ms at the 95th percentile.
// Where the time goes, per unlock:
//   watcher   the file written -> the notice queued (the queue's running flag)
//   thread    queued -> the notice current (settings read, window looked up)
//   show      current -> the main thread shows the window (gtk_widget_show)
//   map       shown -> the X server maps it (map-event)
//   deliver   mapped -> the page has put the card in (its draw ran)
//   frame     card in -> the web process's frame with the card is done (the next frame starts)
//   paint     frame -> the card's pixels are in the X window (read back from the server)
// The card then fades in over its entrance; the time to half its opacity is
// shown beside the total.
// The first notice of the run builds the window and loads its page; it is shown
// apart from the rest, with the moments its web view was built, its page began
// loading (its web process up) and finished loading.
//   bench/unlock-window [BUILD] [UNLOCKS]   (runs it under its own Xvfb)
// Run as root it needs WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/threads.hpp"
#include "bench_support.hpp"
#include "main/dispatch.hpp"
#include "main/shell_invoke.hpp"
#include "main/startup.hpp"
#include "main/works.hpp"
#include "notices/notice_queue.hpp"
#include "shell/context.hpp"
#include "shell/shell.hpp"
#include "steam/achievement_list.hpp"
#include "steam/watcher.hpp"
#include "watcher_scene.hpp"

namespace {

using namespace zelk;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::percentile;

constexpr int followed_games = 150;
constexpr double goal_ms = 300;
// The watcher's pass when it hears nothing: the phases below are taken in it.
constexpr auto watcher_period = 1000ms;
// Long enough for the notice before to have run out (seven seconds) and its
// window to be hidden, in whole periods so the phase holds.
constexpr int periods_between = 9;

enum Mark {
  written,
  queued,
  current,
  shown,
  mapped,
  card_in,
  drawn,
  painted,
  half_opaque,
  view_built,
  load_started,
  load_finished,
  old_content,
  marks
};
// The stages of the total: written to painted.
constexpr int stage_count = painted;
constexpr std::array<const char*, stage_count> stage_names{"watcher", "thread", "show", "map",
                                                           "deliver", "frame",  "paint"};

struct Timeline {
  std::mutex mutex;
  std::condition_variable changed;
  std::array<std::optional<Clock::time_point>, marks> at;

  void set(Mark m) {
    std::lock_guard lock(mutex);
    if (!at[m]) at[m] = Clock::now();
    changed.notify_all();
  }
  void reset() {
    std::lock_guard lock(mutex);
    at.fill(std::nullopt);
  }
};

Timeline timeline;
shell::Shell* the_shell = nullptr;
std::atomic<bool> finished{false};

double ms_between(const std::optional<Clock::time_point>& a, const std::optional<Clock::time_point>& b) {
  return std::chrono::duration<double, std::milli>(*b - *a).count();
}

// A small icon, as the icon fetcher stores them, so that each notice carries its
// picture as the page gets it from real games.
std::string icon_png() {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 64);
  guchar* px = gdk_pixbuf_get_pixels(p);
  const int stride = gdk_pixbuf_get_rowstride(p);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      px[y * stride + x * 3] = static_cast<guchar>(x * 4);
      px[y * stride + x * 3 + 1] = static_cast<guchar>(y * 4);
      px[y * stride + x * 3 + 2] = static_cast<guchar>((x ^ y) * 4);
    }
  gchar* buf = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(p, &buf, &size, "png", nullptr, nullptr);
  std::string out(buf, size);
  g_free(buf);
  g_object_unref(p);
  return out;
}

// The page tells when its draw has put a card in, and when the frame that shows
// it is done: the frame after it starts.
constexpr const char* card_probe = R"JS(
(() => {
  const tell = (what) => { try { window.webkit.messageHandlers.zelkBench.postMessage(what); } catch (e) {} };
  const watch = () => {
    const note = document.getElementById('note');
    if (!note) return;
    new MutationObserver(() => {
      if (note.hidden || !note.classList.contains('life')) return;
      tell('card');
      requestAnimationFrame(() => requestAnimationFrame(() => tell('drawn')));
    }).observe(note, { attributes: true, attributeFilter: ['class', 'hidden'] });
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watch); else watch();
})();
)JS";

void on_probe_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  const std::string what = text ? text : "";
  g_free(text);
  if (what == "card") timeline.set(card_in);
  else if (what == "drawn") timeline.set(drawn);
}

GtkWidget* notify_widget() { return the_shell ? the_shell->window_widget(notices::notice_label) : nullptr; }

gboolean on_show_emitted(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  if (g_value_get_object(&params[0]) == notify_widget()) timeline.set(shown);
  return TRUE;
}

// The card's opacity as the X server holds the window: the median alpha along
// the middle row of the card, where only the card (its ground, picture and
// texts, all opaque at full opacity) can be.
int card_alpha(GtkWidget* window) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk || !gtk_widget_get_mapped(window)) return -1;
  const int width = gdk_window_get_width(gdk), height = gdk_window_get_height(gdk);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, 0, height / 2, width, 1);
  if (!shot) return -1;
  int alpha = -1;
  if (gdk_pixbuf_get_has_alpha(shot) && gdk_pixbuf_get_n_channels(shot) == 4) {
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    std::vector<int> row;
    for (int x = width * 15 / 100; x < width * 85 / 100; ++x) row.push_back(px[x * 4 + 3]);
    std::nth_element(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(row.size() / 2), row.end());
    alpha = row.empty() ? -1 : row[row.size() / 2];
  }
  g_object_unref(shot);
  return alpha;
}

// Main thread only: GTK has drawn the window since the page put the new card
// in. Until then what the server holds is the window's old content (or none
// yet, right after the map), whatever it reads as.
bool drawn_since_card = false;

gboolean on_window_drawn(GtkWidget*, cairo_t*, gpointer) {
  std::lock_guard lock(timeline.mutex);
  if (timeline.at[card_in]) drawn_since_card = true;
  return FALSE;
}

// From the map on, every millisecond until the card is half opaque (or two
// seconds have gone): the first read after a draw with the new card that shows
// it marks it painted. Something opaque read before counts apart.
gboolean poll_pixels(gpointer) {
  static int polls = 0;
  GtkWidget* window = notify_widget();
  const int alpha = window ? card_alpha(window) : -1;
  if (alpha < 0) {
    std::fprintf(stderr, "the notice window cannot be read back\n");
    std::_Exit(5);
  }
  if (!drawn_since_card) {
    if (alpha >= 8) timeline.set(old_content);
    return G_SOURCE_CONTINUE;
  }
  if (alpha >= 8) timeline.set(painted);
  if (alpha >= 128) timeline.set(half_opaque);
  if (alpha >= 128 || ++polls > 2000) {
    polls = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

gboolean on_map_emitted(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  if (g_value_get_object(&params[0]) != notify_widget()) return TRUE;
  timeline.set(mapped);
  drawn_since_card = false;
  g_timeout_add_full(G_PRIORITY_DEFAULT, 1, poll_pixels, nullptr, nullptr);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) timeline.set(load_started);
  if (event == WEBKIT_LOAD_FINISHED) timeline.set(load_finished);
}

// Called after every turn of the main loop: the window is built by one posted
// job and shown by later ones, and its page starts loading well after, so the
// probe is in before the page's first script.

void install_probe_once() {
  static bool installed = false;
  if (installed) return;
  WebKitWebView* view = the_shell->web_view(notices::notice_label);
  if (!view) return;
  installed = true;
  timeline.set(view_built);
  g_signal_connect_after(notify_widget(), "draw", G_CALLBACK(on_window_drawn), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  WebKitUserScript* script = webkit_user_script_new(card_probe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::zelkBench", G_CALLBACK(on_probe_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "zelkBench");
}

struct Sample {
  std::array<double, stage_count> stages{};
  double total = 0;
  double half = 0;  // to the card half opaque
  double phase = 0;
  bool old_content = false;
};

// Watches the queue from outside: its running flag rises when the watcher queues
// the notice (no notice thread runs before), its current notice when the thread takes it.
void watch_queue_until_current(Clock::time_point limit) {
  auto& queue = notices::process_notice_queue();
  while (Clock::now() < limit) {
    if (queue.running()) timeline.set(queued);
    if (queue.current()) {
      timeline.set(current);
      return;
    }
    std::this_thread::sleep_for(250us);
  }
}

// One unlock: game `game` gets one more achievement; the timeline once its card is drawn.
std::optional<Sample> one_unlock(const bench::WatcherScene& scene, int game, int extra) {
  timeline.reset();
  testing::write_file(bench::stats_path(scene.steam, game), bench::stats_bytes(game % 20 + extra));
  timeline.set(written);
  const auto limit = Clock::now() + 10s;
  watch_queue_until_current(limit);
  std::unique_lock lock(timeline.mutex);
  if (!timeline.changed.wait_until(lock, limit, [] { return timeline.at[half_opaque].has_value(); })) {
    std::fprintf(stderr, "game %d: no card within 10 s (", game);
    for (int m = 0; m < marks; ++m) std::fprintf(stderr, "%s%s", m ? " " : "", timeline.at[m] ? "+" : "-");
    std::fprintf(stderr, ")\n");
    return std::nullopt;
  }
  Sample s;
  for (int m = 1; m <= stage_count; ++m) {
    // A mark that came before the one ahead of it (the page drew while the
    // window was still being shown) counts as no time of its own.
    std::optional<Clock::time_point> from = timeline.at[m - 1], to = timeline.at[m];
    s.stages[m - 1] = from && to ? std::max(0.0, ms_between(from, to)) : 0;
  }
  s.total = ms_between(timeline.at[written], timeline.at[painted]);
  s.half = ms_between(timeline.at[written], timeline.at[half_opaque]);
  s.old_content = timeline.at[old_content].has_value();
  return s;
}

void wait_for_no_notice() {
  while (notices::process_notice_queue().running()) std::this_thread::sleep_for(20ms);
  // The hide is posted last: let the main thread have done it.
  std::this_thread::sleep_for(100ms);
}

void print_sample(const Sample& s) {
  std::printf("%4.0f ms  (", s.total);
  for (std::size_t m = 0; m < stage_names.size(); ++m)
    std::printf("%s%s %.0f", m ? ", " : "", stage_names[m], s.stages[m]);
  std::printf("; half opaque at %.0f)%s\n", s.half, s.old_content ? "  old content read before the card" : "");
  std::fflush(stdout);
}

void print_row(const char* label, const std::vector<Sample>& samples, double p) {
  std::printf("%-5s", label);
  for (std::size_t k = 0; k < stage_names.size(); ++k) {
    std::vector<double> v;
    for (const Sample& s : samples) v.push_back(s.stages[k]);
    std::printf(" %9.0f", percentile(v, p));
  }
  std::vector<double> totals, halves;
  for (const Sample& s : samples) totals.push_back(s.total), halves.push_back(s.half);
  std::printf(" %9.0f %9.0f\n", percentile(totals, p), percentile(halves, p));
}

void drive(const bench::WatcherScene& scene, int unlocks) {
  // The watcher's first pass takes the files as they are; unlocks count after it.
  std::this_thread::sleep_for(4s);
  std::optional<Sample> first;
  int game = followed_games - 1;
  for (int tries = 0; tries < 5 && !first; ++tries, --game) first = one_unlock(scene, game, 1);
  if (!first) {
    std::fprintf(stderr, "the first notice never showed\n");
    finished = true;
    g_main_context_wakeup(nullptr);
    return;
  }
  std::printf("first notice (window built, page loaded): ");
  print_sample(*first);
  {
    std::lock_guard lock(timeline.mutex);
    const auto& at = timeline.at;
    if (at[view_built] && at[load_started] && at[load_finished])
      std::printf("  its web view built at %.0f ms, its page's load started at %.0f, finished at %.0f\n",
                  ms_between(at[written], at[view_built]), ms_between(at[written], at[load_started]),
                  ms_between(at[written], at[load_finished]));
  }

  std::vector<Sample> samples;
  Clock::time_point last_pass = *timeline.at[queued];
  for (int k = 0; k < unlocks; ++k) {
    wait_for_no_notice();
    // The periodic passes follow the woken pass that queued the last notice, a
    // period apart; this unlock lands k/n of the way into one of them.
    const auto phase = std::chrono::duration_cast<Clock::duration>(watcher_period * k / unlocks);
    auto at = last_pass + periods_between * watcher_period + phase;
    while (at < Clock::now()) at += watcher_period;
    std::this_thread::sleep_until(at);
    auto s = one_unlock(scene, k, 1);
    if (!s) continue;
    s->phase = std::chrono::duration<double, std::milli>(phase).count();
    samples.push_back(*s);
    last_pass = *timeline.at[queued];
    std::printf("unlock %2d at %4.0f ms of the period: ", k, s->phase);
    print_sample(*s);
  }

  std::printf("\nunlock written -> notice window mapped, card painted (n=%zu), ms:\n", samples.size());
  std::printf("     ");
  for (const char* name : stage_names) std::printf(" %9s", name);
  std::printf(" %9s %9s\n", "total", "half");
  print_row("p50", samples, 0.50);
  print_row("p95", samples, 0.95);
  print_row("max", samples, 1.0);
  std::vector<double> totals;
  int old_reads = 0;
  for (const Sample& s : samples) totals.push_back(s.total), old_reads += s.old_content;
  if (old_reads) std::printf("%d of the windows held old content, read opaque, before their card\n", old_reads);
  const int lost = unlocks - static_cast<int>(samples.size());
  if (lost) std::printf("%d unlocks showed no card within 10 s\n", lost);
  const double p95 = percentile(totals, 0.95);
  std::printf("p50 %.0f ms, p95 %.0f ms against %.0f ms at p95: %s\n", percentile(totals, 0.5), p95, goal_ms,
              p95 <= goal_ms && !lost ? "ok" : "MISSED");
  std::fflush(stdout);
  finished = true;
  g_main_context_wakeup(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const int unlocks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 24;
  ::setenv("GDK_BACKEND", "x11", 1);
  bench::WatcherScene scene(followed_games, followed_games);
  testing::write_file(
      scene.home.data_folder() / "zelk-launcher.json",
      R"({"intro":false,"sounds":true,"notice_place":"right","notice_size":"medium","hover":true,"discord":false,"discord_app":"","theme":"zelk"})");
  const std::string icon = icon_png();
  for (int i = 0; i < followed_games; ++i) {
    auto folder = steam::icons_folder(scene.home.data_folder(), "game-" + std::to_string(i));
    if (!folder) continue;
    for (std::uint32_t a = 0; a < 50; ++a) testing::write_file(*folder / (std::to_string(256 + a) + ".png"), icon);
  }

  std::optional<shell::ShellContext> context;
  auto builder = spawn_thread("", 8u << 20, [&] { context = shell::build_shell_context(); });
  if (!builder) return 2;
  builder->join();
  app::add_page_routes(*context);
  static app::Works* works = nullptr;
  auto invoke = [](shell::Invocation call) { return app::dispatch_invocation(std::move(call), works); };
  auto built = shell::Shell::build(std::move(*context), nullptr, invoke);
  if (!built) {
    std::fprintf(stderr, "no shell: %s\n", built.error().c_str());
    return 3;
  }
  the_shell = *built;
  works = new app::Works(app::make_works(*the_shell));
  g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, on_show_emitted, nullptr, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, on_map_emitted, nullptr, nullptr);
  // Of the program's threads only the achievements watcher: the others would
  // reach for the network or for running games.
  app::WorkerTable table;
  table.workers = {{"zelk-achievements", steam::achievements_thread}};
  if (!app::start_workers_with(*the_shell, table)) return 4;

  std::thread driver([&] { drive(scene, unlocks); });
  g_timeout_add(
      100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!finished) {
    g_main_context_iteration(nullptr, TRUE);
    install_probe_once();
  }
  driver.join();
  std::fflush(nullptr);
  // The shell and the threads are left running, so no destructor runs: the
  // fake home goes here.
  std::error_code ignored;
  std::filesystem::remove_all(scene.home.root(), ignored);
  std::_Exit(0);
}
