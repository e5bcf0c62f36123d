// The "library" reply with real-size covers (260 KB each) at 20, 200 and 1,000
// games: its time and its size, against the same list with every cover carried
// as a data URL, which is what each reply cost when the page got the bytes.
// Goal at 1,000 games: at most 50 ms and 1 MB.
//   bench_library_covers [ROUNDS]   (5 by default)
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "bench_support.hpp"
#include "library/commands.hpp"
#include "library/covers.hpp"
#include "library/library_file.hpp"
#include "support/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelk;

constexpr std::size_t cover_bytes = 260u << 10;
constexpr double time_goal_ms = 50;
constexpr double size_goal_mb = 1;

[[noreturn]] void fail(const char* what, const std::string& why) {
  std::fprintf(stderr, "%s failed: %s\n", what, why.c_str());
  std::exit(1);
}

struct Shelf {
  testing::TempHome home;

  explicit Shelf(int count) {
    std::mt19937 noise(7);
    std::string cover(cover_bytes, '\0');
    std::vector<library::Game> games;
    for (int i = 0; i < count; ++i) {
      const std::string id = "game-" + std::to_string(i);
      const fs::path exe = home.root() / "Games" / id / "game.x86_64";
      testing::write_file(exe, "");
      // Pictures do not compress: random bytes after a PNG's first ones.
      for (char& c : cover) c = static_cast<char>(noise());
      cover.replace(0, 8, "\x89PNG\r\n\x1a\n", 8);
      testing::write_file(library::covers_folder(home.data_folder()) / (id + ".png"), cover);
      games.push_back({id, "Game " + std::to_string(i), exe.string(), id + ".png", 1, 0});
    }
    if (auto saved = library::save_library(home.data_folder(), games); !saved) fail("save_library", saved.error());
  }
};

struct Figure {
  double ms = 0;
  double mb = 0;
};

Figure measure(int count, int rounds, bool as_data_urls) {
  Shelf shelf(count);
  const fs::path data = shelf.home.data_folder();
  std::vector<double> ms;
  std::size_t size = 0;
  for (int r = 0; r < rounds; ++r) {
    ms.push_back(bench::milliseconds([&] {
      auto reply = library::library_command();
      if (!reply) fail("library", reply.error());
      if (as_data_urls) {
        for (Json& g : *reply) g["cover_url"] = *library::cover_data_url(data, g["cover"].get<std::string>());
      }
      size = write_json(*reply).size();
    }));
  }
  return {bench::median(ms), static_cast<double>(size) / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("library reply with %zu KB covers, median of %d rounds\n", cover_bytes >> 10, rounds);
  bool met = true;
  for (int count : {20, 200, 1000}) {
    const Figure now = measure(count, rounds, false);
    const Figure bytes = measure(count, rounds, true);
    std::printf("%5d games: by address %8.2f ms %8.3f MB   as data URLs %9.2f ms %9.3f MB\n", count, now.ms, now.mb,
                bytes.ms, bytes.mb);
    if (count == 1000) met = now.ms <= time_goal_ms && now.mb <= size_goal_mb;
  }
  std::printf("%s (goal at 1,000 games: at most %.0f ms and %.0f MB)\n", met ? "goal met" : "goal MISSED", time_goal_ms,
              size_goal_mb);
  return 0;
}
