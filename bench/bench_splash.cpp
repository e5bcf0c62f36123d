// One frame of the start-up splash, shaded on its worker threads: it must fit
// well inside a sixtieth of a second (target: under 8 ms at 1280x820 on 8
// threads) so the animation holds its pace. On one worker the figure is the
// processor time a frame costs, whatever else the machine is doing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include "splash/scene.hpp"

namespace {

using namespace zelk::splash;

// Arguments: width, height, hundredths of a second into the animation (the logo
// shown, melting, falling), and the workers (0: as many as the system gives).
void shade_one_frame(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const float t = static_cast<float>(state.range(2)) / 100.0f;
  const auto processors =
      state.range(3) == 0 ? std::thread::hardware_concurrency() : static_cast<unsigned>(state.range(3));
  SplashScene scene = build_splash_scene(width, height, 1.0f);
  std::vector<std::uint32_t> pixels(std::size_t{width} * height, 0u);
  auto spawn = [](std::function<void()> body) { return zelk::spawn_thread("", zelk::default_stack_size, body); };
  for (auto _ : state) {
    SplashFrame frame = build_splash_frame(scene, t);
    auto status = shade_frame_with(scene, frame, pixels, processors, spawn);
    if (!status) state.SkipWithError(status.error().c_str());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = static_cast<double>(split_rows(height, processors).workers);
  state.counters["Mpixels/s"] =
      benchmark::Counter(static_cast<double>(width) * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void scene_once(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(build_splash_scene(width, height, 1.0f));
}

}  // namespace

BENCHMARK(shade_one_frame)
    ->ArgNames({"w", "h", "t_cs", "workers"})
    ->Args({1280, 820, 60, 0})
    ->Args({1280, 820, 110, 0})
    ->Args({1280, 820, 200, 0})
    ->Args({1280, 820, 300, 0})
    ->Args({2560, 1440, 60, 0})
    ->Args({2560, 1440, 200, 0})
    ->Args({1280, 820, 60, 1})
    ->Args({1280, 820, 200, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(scene_once)->Args({1280, 820})->Args({2560, 1440})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
