// Reading a large Steam achievement schema: thousands of achievements, each with its
// name and description in every Steam language, about 5 MiB in all. First Zelk's
// reader against the npm reader steam-binary-vdf on the same file, in rounds that
// alternate the two (each the median of its reads), then the reader alone.
//   bench_keyvalues [ROUNDS] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench_support.hpp"
#include "steam/keyvalues.hpp"
#include "support/steam_kv_writer.hpp"
#include "support/temp_home.hpp"

namespace {

// Builds one schema in memory and times how fast it is parsed, first in rounds against a Node
// script and then under Google Benchmark. Both parts read the same bytes from big_schema; the
// comparison also writes them to a temporary file, because the other reader runs as a separate
// process. main runs the comparison first and returns its result after the benchmarks. That exit
// status tells whether the comparison could run, not whether the goal was met.
const char* const languages[] = {"english",   "french",     "german",     "spanish",   "latam",    "italian",
                                 "brazilian", "portuguese", "polish",     "czech",     "russian",  "turkish",
                                 "japanese",  "koreana",    "schinese",   "tchinese",  "dutch",    "danish",
                                 "finnish",   "norwegian",  "swedish",    "hungarian", "romanian", "greek",
                                 "bulgarian", "ukrainian",  "vietnamese", "thai"};

// The static local is built on the first call and lives until the program ends, so callers may
// keep the reference.
const std::string& big_schema() {
  static const std::string bytes = [] {
    std::vector<zelk::testing::SchemaAchievement> all;
    for (std::uint32_t i = 0; i < 1600; ++i) {
      zelk::testing::SchemaAchievement a;
      // Each stat holds 32 achievements, one per bit: number 33 gets stat 2, bit 1, and the 1600
      // fill stats 1 to 50.
      a.stat = 1 + i / 32;
      a.bit = i % 32;
      a.api_name = "ACH_NUMBER_" + std::to_string(i);
      for (const char* lang : languages) {
        a.names.emplace_back(lang, std::string("Succès n° ") + std::to_string(i) + " — " + lang);
        a.descs.emplace_back(
            lang, "Terminer le chapitre " + std::to_string(i) + " sans perdre une seule vie (" + lang + ").");
      }
      a.hidden = i % 7 == 0;
      a.icon = "0123456789abcdef0123456789abcdef01234567.jpg";
      a.icon_gray = "fedcba9876543210fedcba9876543210fedcba98.jpg";
      all.push_back(std::move(a));
    }
    return zelk::testing::schema_file(480, "Bench", all);
  }();
  return bytes;
}

void BM_ReadSchema(benchmark::State& state) {
  // Fetched before the loop, so building the schema is never part of the timing.
  const std::string& bytes = big_schema();
  for (auto _ : state) {
    auto tree = zelk::steam::read_kv_file(bytes);
    if (!tree) state.SkipWithError("schema did not read");
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
  state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReadSchema)->Unit(benchmark::kMillisecond);

constexpr int reads_per_round = 15;
constexpr double goal = 10.0;

// The pinned npm reader, installed by `npm ci` on first use.
bool have_reference(const std::filesystem::path& folder) {
  if (std::filesystem::exists(folder / "node_modules" / "steam-binary-vdf" / "package.json")) return true;
  std::fprintf(stderr, "installing the reference reader (npm ci in %s)\n", folder.c_str());
  return zelk::bench::output_of({"npm", "ci", "--no-audit", "--no-fund", "--prefix", folder.string()}).has_value();
}

// Zelk's median read, in milliseconds.
double ours_once(const std::string& bytes) {
  std::vector<double> times;
  // Three untimed reads come first, so that one-time costs such as cold caches stay out of the
  // median.
  for (int i = 0; i < 3; ++i) benchmark::DoNotOptimize(zelk::steam::read_kv_file(bytes));
  for (int i = 0; i < reads_per_round; ++i) {
    // A new, empty optional for each read: the timed assignment has no old tree to free, and this
    // one is destroyed after the clock has stopped.
    std::optional<zelk::steam::KvFile> tree;
    times.push_back(zelk::bench::milliseconds([&] { tree = zelk::steam::read_kv_file(bytes); }));
    // A read that fails early would look fast, so it ends the program instead of counting.
    if (!tree) std::abort();
    benchmark::DoNotOptimize(tree);
  }
  return zelk::bench::median(times);
}

int compare_with_npm(int rounds) {
  const std::filesystem::path folder = std::filesystem::path(ZELK_BENCH_SOURCE_DIR) / "kv-reference";
  if (!have_reference(folder)) {
    std::fprintf(stderr, "the npm reader could not be installed: no comparison\n");
    return 1;
  }
  zelk::testing::TempHome home;
  const std::string& bytes = big_schema();
  const std::filesystem::path file = home.root() / "UserGameStatsSchema_480.bin";
  // The temporary stream closes at the end of this statement, so the file is written out before
  // node opens it.
  std::ofstream(file, std::ios::binary) << bytes;
  std::printf("schema: %.2f MiB\n", static_cast<double>(bytes.size()) / (1024.0 * 1024.0));
  std::vector<double> ours, theirs, ratios;
  for (int r = 1; r <= rounds; ++r) {
    auto out =
        zelk::bench::output_of({"node", (folder / "read.js").string(), file.string(), std::to_string(reads_per_round)});
    if (!out) {
      std::fprintf(stderr, "the npm reader failed\n");
      return 1;
    }
    // The time is the number the script prints, not how long its process ran.
    const double npm = std::strtod(out->c_str(), nullptr);
    const double zelk = ours_once(bytes);
    std::printf("round %d: zelk %.2f ms, steam-binary-vdf %.2f ms, %.1fx\n", r, zelk, npm, npm / zelk);
    ours.push_back(zelk);
    theirs.push_back(npm);
    ratios.push_back(npm / zelk);
  }
  // The median of the per-round ratios, not the ratio of the medians. With zelk at 10, 20, 30 ms
  // and npm at 150, 300, 240 ms, the ratios 15, 15, 8 give 15, while the medians would give 240 /
  // 20 = 12.
  const double ratio = zelk::bench::median(ratios);
  std::printf("median: zelk %.2f ms, steam-binary-vdf %.2f ms, ratio %.1fx (goal: at least %.0fx) %s\n",
              zelk::bench::median(ours), zelk::bench::median(theirs), ratio, goal, ratio >= goal ? "ok" : "MISSED");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  if (argc > 1 && argv[1][0] != '-') {
    // Text that is not a number reads as 0 and becomes one round.
    rounds = std::max(1, std::atoi(argv[1]));
    --argc;
    ++argv;
    // The slot that held the round count now takes the program name, so "bench 8 --flag" reaches
    // the benchmark library as "bench --flag".
    argv[0] = argv[-1];
  }
  const int compared = compare_with_npm(rounds);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return compared;
}
