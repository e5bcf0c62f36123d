// Costs that must grow no faster than the library: the "library" command, adding
// and removing a game, a play-time tick and a Steam sync sweep, each at 1,000 and
// at 10,000 games. Prints each median and its growth per game from 1,000 to 10,000
// (1.0 is linear; goal: at most 1.5).
//   bench_library_scale [ROUNDS]   (5 by default)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "library/commands.hpp"
#include "library/library_file.hpp"
#include "playtime/fakes.hpp"
#include "playtime/tracker.hpp"
#include "settings/picked.hpp"
#include "steam/achievement_list.hpp"
#include "steam/sync.hpp"
#include "support/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelk;
using namespace std::chrono_literals;

// Times five operations on a generated library at two sizes and compares their cost per game. For
// each size, measure builds the library in a temporary home and sets up a fake clock, fake
// processes, a tracker and a sync once, then every round runs all five operations on that shared
// state. Order matters within a round: the game that is added is the one removed next, and the
// clock moves forward before the tick and before the sweep. main turns the two sets of medians
// into growth figures.
constexpr double growth_goal = 1.5;

// Ends the whole run with status 1, so an operation that failed quickly never enters a median.
[[noreturn]] void fail(const char* what, const std::string& why) {
  std::fprintf(stderr, "%s failed: %s\n", what, why.c_str());
  std::exit(1);
}

struct Library {
  testing::TempHome home;
  std::vector<library::Game> games;

  explicit Library(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string id = "game-" + std::to_string(i);
      const fs::path exe = home.root() / "Games" / id / "game.x86_64";
      testing::write_file(exe, "");
      games.push_back({id, "Game " + std::to_string(i), exe.string(), "", 1, 0});
      // A list the user chose with no Steam app, a week old: each sweep writes it
      // again without asking the network.
      steam::save_achievement_list(home.data_folder(), id, steam::Kept{0, false, true, "english", 0, exe.string(), {}});
    }
    // Saved once after the loop, so the set-up writes the library file a single time whatever the
    // count.
    if (auto saved = library::save_library(home.data_folder(), games); !saved) fail("save_library", saved.error());
  }
};

// Median times in milliseconds, one for each operation.
struct Figures {
  double library = 0, add = 0, remove = 0, tick = 0, sweep = 0;
};

Figures measure(int count, int rounds) {
  // Declared first and so destroyed last: the tracker and the sync below work in its data folder.
  Library lib(count);
  const fs::path data = lib.home.data_folder();
  const fs::path new_exe = lib.home.root() / "New" / "new.x86_64";
  testing::write_file(new_exe, "#!/bin/sh\n");
  fs::permissions(new_exe, fs::perms::owner_all, fs::perm_options::add);
  library::SteamHooks hooks;
  hooks.wake_steam_thread = [] {};
  testing::FakeClock clock;
  testing::RecordingApp app;
  testing::FakeProcesses processes;
  // The process count is the same for both library sizes, so growth in the tick comes from the
  // library. The 500 share 97 program paths (pids 1 and 98 have the same one), none of them a
  // game's.
  for (std::uint32_t pid = 1; pid <= 500; ++pid)
    processes.add(pid, "/usr/lib/something/program-" + std::to_string(pid % 97), pid);
  playtime::Tracker tracker(app, data, clock, processes, [](notices::Notice) {});
  tracker.start();
  clock.advance(5s);
  // An untimed first tick, so the rounds measure a tracker that has already seen these processes.
  tracker.tick();
  // Never reached (no list asks the network), and never the internet.
  steam::SteamConfig config;
  config.web_api = config.store = config.shared_images = config.community_images = "http://127.0.0.1:9";
  steam::DefinitionsSync sync(app, data, clock, config);
  std::vector<double> library_ms, add_ms, remove_ms, tick_ms, sweep_ms;
  for (int r = 0; r < rounds; ++r) {
    library_ms.push_back(bench::milliseconds([] {
      if (auto r = library::library_command(); !r) fail("library", r.error());
    }));
    // Carries the new game's id from the add to the remove. Each round thus ends with as many
    // games as it began with, and later rounds measure the same size.
    std::string id;
    settings::record_picked_path(new_exe.string());
    add_ms.push_back(bench::milliseconds([&] {
      auto added = library::add_game({"New game", new_exe.string(), std::nullopt, std::nullopt}, hooks, clock);
      if (!added) fail("add_game", added.error());
      id = *added;
    }));
    remove_ms.push_back(bench::milliseconds([&] {
      if (auto r = library::remove_game(id); !r) fail("remove_game", r.error());
    }));
    clock.advance(5s);
    tick_ms.push_back(bench::milliseconds([&] { tracker.tick(); }));
    // Eight days take the lists written by the previous sweep past a week again, so every round's
    // sweep has the same work. The next round's tick therefore comes eight days and five seconds
    // after this one on the fake clock.
    clock.advance(std::chrono::hours(24 * 8));
    sweep_ms.push_back(bench::milliseconds([&] { sync.sweep(); }));
  }
  return {bench::median(library_ms), bench::median(add_ms), bench::median(remove_ms), bench::median(tick_ms),
          bench::median(sweep_ms)};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const Figures small = measure(1000, rounds);
  const Figures large = measure(10000, rounds);
  bool all = true;
  auto line = [&](const char* name, double a, double b) {
    // Time per game at 10,000 over time per game at 1,000. From 2 ms to 24 ms gives 0.0024 / 0.002
    // = 1.2, within the goal; 40 ms would give 2.0. A cost that does not depend on the library
    // gives 0.1.
    const double growth = (b / 10000.0) / (a / 1000.0);
    // One miss keeps this false for the rest, so the verdict is printed only after the last call.
    all = all && growth <= growth_goal;
    std::printf("%-12s 1,000 games %9.3f ms   10,000 games %9.3f ms   growth per game %.2f %s\n", name, a, b, growth,
                growth <= growth_goal ? "ok" : "MISSED");
  };
  line("library", small.library, large.library);
  line("add_game", small.add, large.add);
  line("remove_game", small.remove, large.remove);
  line("tick", small.tick, large.tick);
  line("sync sweep", small.sweep, large.sweep);
  std::printf("%s (goal: growth per game at most %.1f)\n", all ? "all linear" : "some grow faster than the library",
              growth_goal);
  return 0;
}
