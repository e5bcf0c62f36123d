// Reading a large Steam achievement schema: thousands of achievements, each with its
// name and description in every Steam language, about 5 MiB in all.
#include <benchmark/benchmark.h>

#include "steam/keyvalues.hpp"
#include "support/steam_kv_writer.hpp"

namespace {

const char* const languages[] = {"english", "french", "german", "spanish", "latam", "italian", "brazilian",
                                 "portuguese", "polish", "czech", "russian", "turkish", "japanese", "koreana",
                                 "schinese", "tchinese", "dutch", "danish", "finnish", "norwegian", "swedish",
                                 "hungarian", "romanian", "greek", "bulgarian", "ukrainian", "vietnamese", "thai"};

const std::string& big_schema() {
  static const std::string bytes = [] {
    std::vector<zelk::testing::SchemaAchievement> all;
    for (std::uint32_t i = 0; i < 1600; ++i) {
      zelk::testing::SchemaAchievement a;
      a.stat = 1 + i / 32;
      a.bit = i % 32;
      a.api_name = "ACH_NUMBER_" + std::to_string(i);
      for (const char* lang : languages) {
        a.names.emplace_back(lang, std::string("Succès n° ") + std::to_string(i) + " — " + lang);
        a.descs.emplace_back(lang, "Terminer le chapitre " + std::to_string(i) + " sans perdre une seule vie (" + lang + ").");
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

}  // namespace

BENCHMARK_MAIN();
