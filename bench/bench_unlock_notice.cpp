// From Steam writing an unlock into its statistics file to the watcher queuing
// the notice, in-process with the real watcher loop, real files and the kernel's
// change hints: 150 followed games of 50 achievements, unlocks at moments unrelated to the passes.
// The goal is for the whole way to the notice window, 300 ms at the 95th
// percentile; this is the watcher's share of it. The loop of one pass and a fixed
// second's sleep is measured beside it for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.hpp"
#include "bench_support.hpp"
#include "platform/file_watch.hpp"
#include "steam/watcher.hpp"
#include "watcher_scene.hpp"

namespace {

using namespace zelk;
using Clock = std::chrono::steady_clock;

constexpr int followed_games = 150;
constexpr int unlocks = 40;
constexpr double goal_ms = 300;

using bench::NullApp;
using bench::percentile;

// Runs the loop on its own thread, writes `unlocks` unlocks and gives each one's
// delay to its notice, in milliseconds.
template <class Loop>
std::vector<double> unlock_delays(Loop loop) {
  bench::WatcherScene scene(followed_games, followed_games);
  NullApp app;
  std::mutex mutex;
  std::condition_variable noticed;
  std::optional<Clock::time_point> notice_at;
  std::atomic<bool> stop{false};
  std::atomic<bool> ready{false};
  std::thread thread([&] {
    steam::AchievementsWatcher watcher(app, scene.home.data_folder(), [&](notices::Notice) {
      std::lock_guard lock(mutex);
      if (!notice_at) notice_at = Clock::now();
      noticed.notify_all();
    });
    watcher.pass();
    ready = true;
    while (!stop) loop(watcher);
  });
  while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  std::mt19937 random(42);
  std::uniform_int_distribution<int> pause_ms(150, 1150);
  std::vector<double> delays;
  for (int k = 0; k < unlocks; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
    const int game = k % followed_games;
    {
      std::lock_guard lock(mutex);
      notice_at.reset();
    }
    // One more than it held: game i starts with i % 20.
    testing::write_file(bench::stats_path(scene.steam, game), bench::stats_bytes(game % 20 + 1 + k / followed_games));
    const auto written = Clock::now();
    std::unique_lock lock(mutex);
    if (!noticed.wait_for(lock, std::chrono::seconds(5), [&] { return notice_at.has_value(); })) {
      std::fprintf(stderr, "unlock %d: no notice within 5 s\n", k);
      continue;
    }
    delays.push_back(std::chrono::duration<double, std::milli>(*notice_at - written).count());
  }
  stop = true;
  thread.join();
  return delays;
}

void report(benchmark::State& state, const char* loop, const std::vector<double>& delays) {
  const double p50 = percentile(delays, 0.50);
  const double p95 = percentile(delays, 0.95);
  state.counters["p50_ms"] = p50;
  state.counters["p95_ms"] = p95;
  state.counters["max_ms"] = percentile(delays, 1.0);
  state.counters["p95_of_300ms_goal"] = p95 / goal_ms;
  state.counters["notices"] = static_cast<double>(delays.size());
  std::printf("unlock -> notice queued (%s, n=%zu): p50 %.0f ms, p95 %.0f ms, against %.0f ms at p95\n", loop,
              delays.size(), p50, p95, goal_ms);
}

// The loop as the thread runs it: woken by the kernel's word of a change.
void BM_UnlockToNotice(benchmark::State& state) {
  for (auto _ : state) {
    report(state, "woken by the kernel", unlock_delays([](steam::AchievementsWatcher& w) {
             w.step(system_clock(), real_sleeper(), platform::wait_for_changes);
           }));
  }
}
BENCHMARK(BM_UnlockToNotice)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One pass, then a second's sleep whatever happens: the loop before the wake.
void BM_UnlockToNoticeFixedSecond(benchmark::State& state) {
  for (auto _ : state) {
    report(state, "a fixed second", unlock_delays([](steam::AchievementsWatcher& w) {
             real_sleeper().sleep_for(std::chrono::seconds(1));
             w.pass();
           }));
  }
}
BENCHMARK(BM_UnlockToNoticeFixedSecond)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
