// One tick of the play-time tracker runs every 5 seconds for the life of the
// process: with 500 processes on the machine, most of them already known to the
// cache, it must stay far below 5 ms of CPU.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench_support.hpp"
#include "library/library_file.hpp"
#include "platform/processes.hpp"
#include "playtime/detection.hpp"
#include "playtime/fakes.hpp"
#include "playtime/tracker.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zelk;
using namespace std::chrono_literals;

constexpr int library_games = 40;
constexpr int machine_processes = 500;
constexpr int new_processes_per_tick = 5;

struct Setup {
  testing::TempHome home;
  testing::FakeClock clock;
  testing::FakeProcesses processes;
  testing::RecordingApp app;
  std::uint32_t next_pid = 1;

  explicit Setup(bool game_running) {
    std::vector<library::Game> games;
    for (int i = 0; i < library_games; ++i)
      games.push_back(
          testing::game("g" + std::to_string(i), "Game " + std::to_string(i),
                        "/home/bob/Games/Game " + std::to_string(i) + "/bin/game" + std::to_string(i) + ".x86_64"));
    if (!library::save_library(home.data_folder(), games)) std::abort();
    for (int i = 0; i < machine_processes - 1; ++i) add_other();
    if (game_running) processes.add(next_pid++, games[7].exe);
    else add_other();
  }

  void add_other() {
    const std::uint32_t pid = next_pid++;
    processes.add(pid, "/usr/lib/something/program-" + std::to_string(pid % 97), pid);
  }

  // A few processes end and a few start between two ticks.
  void churn() {
    for (int i = 0; i < new_processes_per_tick; ++i) {
      processes.list.erase(processes.list.begin());
      add_other();
    }
  }
};

void run_ticks(benchmark::State& state, bool game_running) {
  Setup setup(game_running);
  playtime::Tracker tracker(setup.app, setup.home.data_folder(), setup.clock, setup.processes, [](notices::Notice) {});
  tracker.start();
  setup.clock.advance(5s);
  tracker.tick();
  for (auto _ : state) {
    state.PauseTiming();
    setup.churn();
    setup.clock.advance(5s);
    state.ResumeTiming();
    tracker.tick();
  }
  state.counters["described_per_tick"] =
      benchmark::Counter(static_cast<double>(setup.processes.described), benchmark::Counter::kAvgIterations);
}

void BM_TrackerTickNoGameRunning(benchmark::State& state) { run_ticks(state, false); }
void BM_TrackerTickGameRunning(benchmark::State& state) { run_ticks(state, true); }
BENCHMARK(BM_TrackerTickNoGameRunning)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrackerTickGameRunning)->Unit(benchmark::kMicrosecond);

// The machine's own process list, as each tick reads it.
void BM_ProcSnapshot(benchmark::State& state) {
  auto& list = platform::system_processes();
  std::size_t n = 0;
  for (auto _ : state) {
    auto snap = list.snapshot();
    n = snap ? snap->size() : 0;
    benchmark::DoNotOptimize(snap);
  }
  state.counters["processes"] = static_cast<double>(n);
}
BENCHMARK(BM_ProcSnapshot)->Unit(benchmark::kMicrosecond);

// Detection over the machine's processes with a warm cache.
void BM_DetectMachineProcesses(benchmark::State& state) {
  std::vector<library::Game> games;
  for (int i = 0; i < library_games; ++i)
    games.push_back(testing::game("g" + std::to_string(i), "G", "/home/bob/Games/G" + std::to_string(i) + "/g"));
  playtime::ProcessCache cache;
  playtime::detect_running_games(games, cache, platform::system_processes());
  for (auto _ : state)
    benchmark::DoNotOptimize(playtime::detect_running_games(games, cache, platform::system_processes()));
  state.counters["processes"] = static_cast<double>(cache.processes.size());
}
BENCHMARK(BM_DetectMachineProcesses)->Unit(benchmark::kMicrosecond);

std::size_t live_processes() {
  auto snap = platform::system_processes().snapshot();
  return snap ? snap->size() : 0;
}

// The same tick on the machine's real /proc, filled up to 500 user processes with
// sleeping children (ended when the benchmark ends).
void BM_TrackerTickMachine500(benchmark::State& state) {
  bench::Sleepers sleepers(machine_processes, live_processes(), "300");
  testing::TempHome home;
  testing::FakeClock clock;
  testing::RecordingApp app;
  std::vector<library::Game> games;
  for (int i = 0; i < library_games; ++i)
    games.push_back(testing::game("g" + std::to_string(i), "G", "/home/bob/Games/G" + std::to_string(i) + "/g"));
  if (!library::save_library(home.data_folder(), games)) std::abort();
  playtime::Tracker tracker(app, home.data_folder(), clock, platform::system_processes(), [](notices::Notice) {});
  tracker.start();
  // Young processes are watched more closely for a few seconds: measure the
  // machine as it usually is, with the sleepers past that age.
  clock.advance(5s);
  tracker.tick();
  std::this_thread::sleep_for(21s);
  for (int i = 0; i < 12; ++i) {
    clock.advance(5s);
    tracker.tick();
  }
  for (auto _ : state) {
    clock.advance(5s);
    tracker.tick();
  }
  auto snap = platform::system_processes().snapshot();
  state.counters["processes"] = static_cast<double>(snap ? snap->size() : 0);
}
BENCHMARK(BM_TrackerTickMachine500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
