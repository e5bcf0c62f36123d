// The achievements watcher runs every second for the life of the process, so an
// unchanged pass must cost next to nothing: 200 library games, 150 of them followed
// with a Steam list of 50 achievements, statistics files and unlocked lists in place.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "bench_support.hpp"
#include "platform/file_watch.hpp"
#include "steam/watcher.hpp"
#include "watcher_scene.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelk;

constexpr int library_games = 200;
constexpr int followed_games = 150;
// A rebuild pass stays under this with up to 450 watched games.
constexpr double rebuild_goal_us = 1000;

// A data folder and a Steam tree of the size above (or `followed` games followed
// among `followed` + 50); the first pass has been made.
struct Scene : bench::WatcherScene {
  explicit Scene(int followed = followed_games, int in_library = library_games) : WatcherScene(followed, in_library) {}
};
using bench::NullApp;
using bench::stats_bytes;
using bench::stats_path;

long read_syscalls();

// What reading the counter itself adds to it.
long counter_reads() {
  static const long cost = [] {
    long a = read_syscalls();
    return read_syscalls() - a;
  }();
  return cost;
}

long read_syscalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return -1;
}

// User and system CPU of the calling thread.
std::pair<double, double> thread_user_system() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Times unchanged passes of one kind (rebuilds or not), counting their file reads.
void time_unchanged_passes(benchmark::State& state, bool rebuilds, int followed = followed_games,
                           int in_library = library_games) {
  Scene scene(followed, in_library);
  NullApp app;
  steam::AchievementsWatcher watcher(app, scene.home.data_folder(), [](notices::Notice) {});
  watcher.pass();
  long reads = 0;
  long passes = 0;
  std::vector<double> pass_us;
  for (auto _ : state) {
    state.PauseTiming();
    while ((watcher.state().pass_count % 5 == 0) != rebuilds) watcher.pass();
    long before = read_syscalls();
    state.ResumeTiming();
    const double start = thread_cpu_seconds();
    watcher.pass();
    const double spent = thread_cpu_seconds() - start;
    state.PauseTiming();
    pass_us.push_back(spent * 1e6);
    reads += read_syscalls() - before - counter_reads();
    ++passes;
    state.ResumeTiming();
  }
  state.counters["reads_per_pass"] = static_cast<double>(reads) / static_cast<double>(passes);
  if (rebuilds) {
    // The median pass, per watched game and against the goal of a millisecond.
    const double median_us = zelk::bench::median(pass_us);
    state.counters["median_pass_us"] = median_us;
    state.counters["per_game_us"] =
        median_us / static_cast<double>(std::max<std::size_t>(1, watcher.state().watched.size()));
    state.counters["of_1ms_goal"] = median_us / rebuild_goal_us;
  }
  state.counters["watched"] = static_cast<double>(watcher.state().watched.size());
  state.counters["lists"] = static_cast<double>(watcher.state().lists_seen.size());
}

// One pass that is not a rebuild, nothing changed: the cost of almost every second,
// a sixtieth of the files looked at in turn among it.
void BM_UnchangedPass(benchmark::State& state) { time_unchanged_passes(state, false); }
BENCHMARK(BM_UnchangedPass)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// A rebuild pass (every fifth): the library, the Steam account and the folders
// watched again, its share of the files; nothing changed.
void BM_UnchangedRebuildPass(benchmark::State& state) { time_unchanged_passes(state, true); }
BENCHMARK(BM_UnchangedRebuildPass)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The rebuild pass as the watched games grow: its cost per game must not grow
// with their count, and the whole pass stays under a millisecond at 450.
void BM_RebuildPassByWatchedGames(benchmark::State& state) {
  const int followed = static_cast<int>(state.range(0));
  time_unchanged_passes(state, true, followed, followed + 50);
}
BENCHMARK(BM_RebuildPassByWatchedGames)
    ->Arg(50)
    ->Arg(150)
    ->Arg(450)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

// A pass that converts one changed statistics file and announces one unlock.
void BM_PassWithOneUnlock(benchmark::State& state) {
  Scene scene;
  NullApp app;
  int notices = 0;
  steam::AchievementsWatcher watcher(app, scene.home.data_folder(), [&](notices::Notice) { ++notices; });
  watcher.pass();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    while (watcher.state().pass_count % 5 == 0) watcher.pass();
    testing::write_file(stats_path(scene.steam, 1), stats_bytes(1 + (round++ % 19)));
    state.ResumeTiming();
    watcher.pass();
  }
  state.counters["notices"] = notices;
}
BENCHMARK(BM_PassWithOneUnlock)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The watcher's loop as the thread runs it (a pass, then up to a second's wait)
// for a minute: its CPU time as a share of one core, and the delay from Steam rewriting
// a statistics file to the notice.
void BM_IdleMinute(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    NullApp app;
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> noticed;
    std::atomic<bool> stop{false};
    std::atomic<double> cpu{0};
    std::atomic<double> first_pass_cpu{0};
    std::atomic<double> steady_wall{0};
    std::atomic<double> user{0};
    std::atomic<double> system{0};
    std::thread loop([&] {
      steam::AchievementsWatcher watcher(app, scene.home.data_folder(), [&](notices::Notice) {
        std::lock_guard lock(mutex);
        noticed.push_back(std::chrono::steady_clock::now());
      });
      // The first pass converts and writes every list: a start-up cost, reported apart.
      double start = thread_cpu_seconds();
      watcher.pass();
      first_pass_cpu = thread_cpu_seconds() - start;
      auto steady_start = std::chrono::steady_clock::now();
      start = thread_cpu_seconds();
      auto [user0, system0] = thread_user_system();
      // The loop as the thread runs it: its wait ends early on the kernel's word.
      while (!stop) watcher.step(system_clock(), real_sleeper(), platform::wait_for_changes);
      cpu = thread_cpu_seconds() - start;
      auto [user1, system1] = thread_user_system();
      user = user1 - user0;
      system = system1 - system0;
      steady_wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - steady_start).count();
    });
    auto started = std::chrono::steady_clock::now();
    std::vector<std::chrono::steady_clock::time_point> written;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // Three Steam unlocks during the minute, at moments unrelated to the passes.
    for (int k = 0; k < 3; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2000 + 1370 * k));
      testing::write_file(stats_path(scene.steam, 0), stats_bytes(1 + k));
      written.push_back(std::chrono::steady_clock::now());
    }
    std::this_thread::sleep_until(started + std::chrono::seconds(60));
    stop = true;
    loop.join();
    state.counters["cpu_share_pct"] = 100.0 * cpu / steady_wall;
    state.counters["first_pass_ms"] = 1000.0 * first_pass_cpu;
    state.counters["user_pct"] = 100.0 * user / steady_wall;
    state.counters["system_pct"] = 100.0 * system / steady_wall;
    double worst = 0;
    for (std::size_t k = 0; k < written.size() && k < noticed.size(); ++k)
      worst = std::max(worst, std::chrono::duration<double>(noticed[k] - written[k]).count());
    state.counters["notices"] = static_cast<double>(noticed.size());
    state.counters["worst_latency_s"] = worst;
  }
}
BENCHMARK(BM_IdleMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
