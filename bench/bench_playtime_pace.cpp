// The play-time tick at the app's own pace: a tick every 5 seconds on the machine's
// real /proc, filled up to 500 processes, with the CPU caches emptied before each
// measure, as 5 seconds of other work leave them. Each round times, apart:
//   - the tick, as it comes on a quiet machine (no pid handed out since the last);
//   - the tick after a program started, as on a busy machine;
//   - the floor: the kernel listing /proc alone, which no cache avoids;
//   - a full scan: the listing, and every process's stat, program link and command
//     line read, as a tick that kept nothing would.
// and prints, for each kind of tick, its median and its mean over all rounds (the
// whole listing of every minute included), the mean against both (goals: at most
// 1.5x the floor, at most 1/10 of a scan).
//   bench_playtime_pace [ROUNDS] [GAMES] [PACE_MS]   (12 rounds, 40 games, 5000 ms)
// A shorter pace with many rounds gives a profiler enough ticks to look at.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "library/library_file.hpp"
#include "platform/processes.hpp"
#include "playtime/fakes.hpp"
#include "playtime/tracker.hpp"
#include "support/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelk;
using namespace std::chrono_literals;

constexpr std::size_t machine_processes = 500;
constexpr double floor_goal = 1.5;
constexpr double scan_goal = 0.1;

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

template <class F>
double cpu_ms(F&& work) {
  const double start = thread_cpu_ms();
  work();
  return thread_cpu_ms() - start;
}

// Twice the last-level cache, written over: what the tick finds after 5 seconds.
void evict_caches() {
  static std::vector<char> buffer(64u << 20);
  static char round = 0;
  ++round;
  for (std::size_t i = 0; i < buffer.size(); i += 64) buffer[i] = round;
  asm volatile("" ::: "memory");
}

// The listing alone: the floor.
std::size_t list_proc() {
  DIR* dir = ::opendir("/proc");
  if (!dir) std::abort();
  std::size_t n = 0;
  while (dirent* entry = ::readdir(dir))
    if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') ++n;
  ::closedir(dir);
  return n;
}

std::size_t read_into(const std::string& path, char* buffer, std::size_t size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = ::read(fd, buffer, size);
  ::close(fd);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Everything a tick without a cache reads.
std::size_t full_scan() {
  DIR* dir = ::opendir("/proc");
  if (!dir) std::abort();
  std::size_t bytes = 0;
  char buffer[4096];
  std::string base;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    base.assign("/proc/").append(entry->d_name);
    bytes += read_into(base + "/stat", buffer, sizeof buffer);
    ssize_t link = ::readlink((base + "/exe").c_str(), buffer, sizeof buffer);
    if (link > 0) bytes += static_cast<std::size_t>(link);
    bytes += read_into(base + "/cmdline", buffer, sizeof buffer);
  }
  ::closedir(dir);
  return bytes;
}

// The machine's processes, counting the new ones described.
class CountingProcesses final : public platform::ProcessList {
 public:
  std::optional<std::vector<platform::ProcessId>> snapshot() override { return inner.snapshot(); }
  platform::ProcessImage describe(const platform::ProcessId& id, const zelk::platform::DescribeAsks& asks) override {
    ++described;
    return inner.describe(id, asks);
  }
  bool running(const platform::ProcessId& id) override { return inner.running(id); }
  std::optional<std::uint32_t> group_now(const platform::ProcessId& id) override { return inner.group_now(id); }
  platform::ProcessList& inner = platform::system_processes();
  int described = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
  const int library_games = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  const std::chrono::milliseconds pace(argc > 3 ? std::max(3, std::atoi(argv[3])) : 5000);
  bench::Sleepers sleepers(machine_processes, list_proc(), "100000");
  testing::TempHome home;
  testing::FakeClock clock;
  testing::RecordingApp app;
  // Installed games: their programs exist, as in a user's library.
  std::vector<library::Game> games;
  for (int i = 0; i < library_games; ++i) {
    const fs::path exe = home.root() / "Games" / ("Game " + std::to_string(i)) / ("game" + std::to_string(i));
    testing::write_file(exe, "");
    games.push_back(testing::game("g" + std::to_string(i), "Game " + std::to_string(i), exe.string()));
  }
  if (!library::save_library(home.data_folder(), games)) return 1;
  CountingProcesses processes;
  playtime::Tracker tracker(app, home.data_folder(), clock, processes, [](notices::Notice) {});
  tracker.start();
  // The first tick learns every process; young processes are watched more
  // closely for their first 20 seconds: measure the machine as it usually is.
  clock.advance(5s);
  tracker.tick();
  std::printf("%zu processes, %d games; warming up for 25 s\n", list_proc(), library_games);
  std::fflush(stdout);
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(5s);
    clock.advance(5s);
    tracker.tick();
  }
  // Older processes are asked their program in turns, each once in 12 ticks: the
  // first turn learns it, later ones only compare. A minute of ticks, run back to
  // back, leaves every process past its first turn.
  for (int i = 0; i < 12; ++i) {
    clock.advance(5s);
    tracker.tick();
  }
  std::vector<double> quiet_ticks, busy_ticks, floors, scans;
  std::vector<std::unique_ptr<bench::Sleepers>> started;
  const int described_warm = processes.described;
  auto timed_tick = [&] {
    evict_caches();
    clock.advance(5s);
    return cpu_ms([&] { tracker.tick(); });
  };
  for (int r = 1; r <= rounds; ++r) {
    // Each measure a quarter of the pace after the previous one, caches emptied.
    std::this_thread::sleep_for(pace / 4);
    evict_caches();
    const double floor_ms = cpu_ms([] { list_proc(); });
    std::this_thread::sleep_for(pace / 4);
    evict_caches();
    const double scan_ms = cpu_ms([] { full_scan(); });
    std::this_thread::sleep_for(pace / 4);
    const int described_before = processes.described;
    const double quiet_ms = timed_tick();
    std::this_thread::sleep_for(pace / 4);
    started.push_back(std::make_unique<bench::Sleepers>(1, 0, "100000"));
    const double busy_ms = timed_tick();
    std::printf("round %d: tick %.3f ms, after a start %.3f ms (%d new processes), floor %.3f ms, full scan %.3f ms\n",
                r, quiet_ms, busy_ms, processes.described - described_before, floor_ms, scan_ms);
    std::fflush(stdout);
    quiet_ticks.push_back(quiet_ms);
    busy_ticks.push_back(busy_ms);
    floors.push_back(floor_ms);
    scans.push_back(scan_ms);
  }
  const double floor = bench::median(floors), scan = bench::median(scans);
  std::printf("median: floor %.3f ms, full scan %.3f ms; %d new processes in all (other programs')\n", floor, scan,
              processes.described - described_warm);
  for (const auto& [what, ticks] : {std::pair<const char*, std::vector<double>&>{"tick", quiet_ticks},
                                    std::pair<const char*, std::vector<double>&>{"tick after a start", busy_ticks}}) {
    const double mean = std::accumulate(ticks.begin(), ticks.end(), 0.0) / static_cast<double>(ticks.size());
    const double of_floor = mean / floor, of_scan = mean / scan;
    std::printf(
        "%s: median %.3f ms, mean %.3f ms; mean / floor %.2f (goal: at most %.1f) %s, / full scan %.3f "
        "(goal: at most %.2f) %s\n",
        what, bench::median(ticks), mean, of_floor, floor_goal, of_floor <= floor_goal ? "ok" : "MISSED", of_scan,
        scan_goal, of_scan <= scan_goal ? "ok" : "MISSED");
  }
  return 0;
}
