// CPU of the idle play-time tracker: the real loop (a tick every 5 seconds on the
// machine's own processes) with a library of 40 games, none of them running.
// Prints the CPU used over the run as a share of one core.
//   bench_playtime_idle [seconds]   (60 by default)
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/clock.hpp"
#include "library/library_file.hpp"
#include "platform/processes.hpp"
#include "playtime/fakes.hpp"
#include "playtime/tracker.hpp"
#include "support/temp_home.hpp"

namespace {

// Counts what the tracker asks of the machine's process list.
class CountingProcesses final : public zelk::platform::ProcessList {
 public:
  std::optional<std::vector<zelk::platform::ProcessId>> snapshot() override { return inner.snapshot(); }
  zelk::platform::ProcessImage describe(const zelk::platform::ProcessId& id,
                                        const zelk::platform::DescribeAsks& asks) override {
    ++described;
    return inner.describe(id, asks);
  }
  zelk::platform::ProcessList& inner = zelk::platform::system_processes();
  int described = 0;
};

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zelk;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
    return 2;
  }
  testing::TempHome home;
  std::vector<library::Game> games;
  for (int i = 0; i < 40; ++i)
    games.push_back(testing::game("g" + std::to_string(i), "G", "/home/nobody/Games/G" + std::to_string(i) + "/g"));
  if (!library::save_library(home.data_folder(), games)) return 1;

  testing::RecordingApp app;
  CountingProcesses processes;
  playtime::Tracker tracker(app, home.data_folder(), system_clock(), processes, [](notices::Notice) {});
  tracker.start();
  // The first tick learns every process of the machine once; the idle cost is
  // what follows.
  const double first_start = cpu_seconds();
  tracker.tick();
  const double first_tick = cpu_seconds() - first_start;

  const int described_first = processes.described;
  const auto wall_start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_seconds();
  int ticks = 0;
  while (std::chrono::steady_clock::now() - wall_start < std::chrono::seconds(seconds)) {
    real_sleeper().sleep_for(playtime::tick_interval);
    tracker.tick();
    ++ticks;
  }
  const double cpu = cpu_seconds() - cpu_start;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  auto snap = platform::system_processes().snapshot();
  std::printf("first tick: %.2f ms CPU, %d processes described\n", first_tick * 1e3, described_first);
  std::printf("later ticks: %d processes described (started meanwhile)\n", processes.described - described_first);
  std::printf("idle tracker: %.2f ms CPU over %.1f s, %d ticks, %zu processes: %.4f %% of one core\n", cpu * 1e3, wall,
              ticks, snap ? snap->size() : 0, 100.0 * cpu / wall);
  return 0;
}
