// The last stage of an install for a 200 MB release: how long it takes, and the
// longest time a watcher finds nothing at the program's path meanwhile (the
// window in which a kill or a power cut would leave no program).
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/temp_home.hpp"
#include "update/leftovers.hpp"
#include "update/replace.hpp"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

void BM_ReplaceProgram(benchmark::State& state) {
  zelk::testing::TempHome home;
  const fs::path folder = home.root() / "zelk";
  const fs::path exe = folder / "zelk";
  const fs::path download = zelk::update::download_path(exe);
  const std::string release = "#!/bin/sh\nexit 0\n#" + std::string(static_cast<std::size_t>(state.range(0)) << 20, 'x');
  double longest_gap_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    zelk::testing::write_file(exe, "#!/bin/sh\nexit 0\n");
    ::chmod(exe.c_str(), 0755);
    zelk::testing::write_file(download, release);
    std::atomic<bool> stop{false};
    double gap_ms = 0;
    std::thread watcher([&] {
      std::optional<clock_type::time_point> missing_since;
      struct stat st {};
      while (!stop.load(std::memory_order_relaxed)) {
        const bool there = ::stat(exe.c_str(), &st) == 0;
        const auto now = clock_type::now();
        if (!there && !missing_since) missing_since = now;
        if (there && missing_since) {
          gap_ms = std::max(gap_ms, std::chrono::duration<double, std::milli>(now - *missing_since).count());
          missing_since.reset();
        }
      }
    });
    state.ResumeTiming();
    const auto replaced = zelk::update::replace_executable_at(exe, download);
    state.PauseTiming();
    stop = true;
    watcher.join();
    if (!replaced) state.SkipWithError(replaced.error().c_str());
    longest_gap_ms = std::max(longest_gap_ms, gap_ms);
    state.ResumeTiming();
  }
  state.counters["longest_gap_ms"] = longest_gap_ms;
}
BENCHMARK(BM_ReplaceProgram)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
