#pragma once
// The start-up animation as pure computation: the logo raster, the constant
// noise and delay of every pixel column, the values of one frame, and the
// shading of every pixel into premultiplied BGRA, rows split over workers.
// No window, clock or sound here: the splash window hands in the size, the
// scale factor and the elapsed time. Built with -ffp-contract=off so that
// every figure comes out the same on every build.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/threads.hpp"

typedef struct _RsvgHandle RsvgHandle;

namespace zelk::splash {

// Premultiplied colour, channels normally in 0..1.
struct Colour {
  float r = 0, g = 0, b = 0, a = 0;
};

struct SplashScene {
  std::uint64_t width = 0, height = 0;
  std::uint64_t logo_size = 0;  // Q
  std::vector<Colour> logo;     // Q x Q, row by row
  std::uint64_t logo_x = 0, logo_y = 0;
  // False when the splash is narrower or lower than the logo: no logo, no glow.
  bool logo_fits = false;
  std::vector<float> noise;  // one per column, 0..1
  std::vector<float> delay;  // one per column, seconds, 0..0.75
  float corner_radius = 0, glow_radius = 0, trail_height = 0, edge_band = 0;
};

struct ColumnState {
  float drop = 0;
  float progress = 0;
  float noise = 0;
  float age = 0;
};

struct SplashFrame {
  float t = 0;
  float fade = 0;
  float reveal = 0;
  std::vector<ColumnState> columns;
};

struct ShadeJob {
  std::span<std::uint32_t> pixels;  // whole rows, starting at row chunk x rows_per_chunk
  const SplashScene* scene = nullptr;
  std::span<const ColumnState> columns;
  std::uint64_t chunk = 0;
  std::uint64_t rows_per_chunk = 0;
  float t = 0, fade = 0, reveal = 0;
};

// The built-in logo, byte for byte the front-end's "/logo.svg".
std::string_view logo_svg();

struct RsvgDeleter {
  void operator()(RsvgHandle* handle) const;
};
struct LogoTree {
  std::unique_ptr<RsvgHandle, RsvgDeleter> handle;
  double width = 0, height = 0;
};
// Parses SVG text (the built-in logo in the program) with the parser's defaults.
Result<LogoTree> parse_logo(std::string_view svg);

// Never fails: a logo that cannot be parsed or drawn stays transparent.
SplashScene build_splash_scene(std::uint32_t width, std::uint32_t height, float scale);
SplashScene build_splash_scene_from(std::uint32_t width, std::uint32_t height, float scale, std::string_view svg);

float lattice_hash(std::int64_t k, std::uint64_t c);
float value_noise(float u, std::uint64_t c);
float column_noise(std::uint64_t x, float s);

SplashFrame build_splash_frame(const SplashScene& scene, float t);

void shade_rows(const ShadeJob& job);

struct WorkSplit {
  std::uint64_t workers = 0;
  std::uint64_t rows_per_chunk = 0;
  std::uint64_t runs = 0;
};
// processors: what the system reports, 0 when it reports none.
WorkSplit split_rows(std::uint64_t height, std::uint64_t processors);

using WorkerSpawner = std::function<Result<ThreadHandle>(std::function<void()>)>;

// Fills every pixel (width x height) on worker threads and returns once all have
// finished; fails when one cannot be started (the ones started are joined first).
Status shade_frame(const SplashScene& scene, const SplashFrame& frame, std::span<std::uint32_t> pixels);
Status shade_frame_with(const SplashScene& scene, const SplashFrame& frame, std::span<std::uint32_t> pixels,
                        std::uint64_t processors, const WorkerSpawner& spawn);

}  // namespace zelk::splash
