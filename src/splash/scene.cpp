/*
 * Turns elapsed seconds into pixels in three stages. A scene is built once from the size and
 * scale: the logo raster, the noise of each column and the delay derived from it. For a given
 * moment a frame then holds each column's age, drop and melt progress, and the shading combines
 * scene and frame into packed words. Shading reads both without changing them, so blocks of rows
 * can run on several threads without locks, as long as scene, frame and pixel buffer outlive the
 * workers; the join in shade_frame_with ensures that.
 */
#include "splash/scene.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <thread>

extern "C" const unsigned char zelk_logo_svg[];
extern "C" const std::size_t zelk_logo_svg_size;

namespace zelk::splash {
namespace {

// Every sum and product below is single precision, in the order written.
constexpr float byte_colour(int n) { return static_cast<float>(n) / 255.0f; }

struct Rgb {
  float r, g, b;
};
constexpr Rgb ground{byte_colour(14), byte_colour(16), byte_colour(20)};
constexpr Rgb violet{byte_colour(123), byte_colour(77), byte_colour(255)};
constexpr Rgb pink{byte_colour(255), byte_colour(79), byte_colour(163)};
constexpr Rgb orange{byte_colour(255), byte_colour(154), byte_colour(77)};
constexpr Rgb gold{byte_colour(255), byte_colour(226), byte_colour(150)};
constexpr Rgb ember{0.5f, 0.07f, 0.1f};

// XORed into the hash so that the three octaves draw unrelated values from the same lattice
// points.
constexpr std::uint64_t middle_octave = 0xBF58476D1CE4E5B9ull;
constexpr std::uint64_t broad_octave = 0x7EB08EDA39C9CB72ull;
constexpr std::uint64_t fine_octave = 0x3E08D64756AEB12Bull;

inline float lerp(float a, float b, float w) { return a + (b - a) * w; }
inline Rgb lerp(const Rgb& a, const Rgb& b, float w) {
  return {lerp(a.r, b.r, w), lerp(a.g, b.g, w), lerp(a.b, b.b, w)};
}
inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float f(std::uint64_t n) { return static_cast<float>(n); }

// w x (c, alpha 1) + (1 - w) x dst.
inline Colour mix_opaque(const Rgb& c, float w, const Colour& dst) {
  float k = 1.0f - w;
  return {w * c.r + k * dst.r, w * c.g + k * dst.g, w * c.b + k * dst.b, w * 1.0f + k * dst.a};
}

inline std::uint32_t to_byte(float v) { return static_cast<std::uint32_t>(clamp01(v) * 255.0f + 0.5f); }

}  // namespace

std::string_view logo_svg() { return {reinterpret_cast<const char*>(zelk_logo_svg), zelk_logo_svg_size}; }

void RsvgDeleter::operator()(RsvgHandle* handle) const {
  if (handle) g_object_unref(handle);
}

Result<LogoTree> parse_logo(std::string_view svg) {
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), static_cast<gsize>(svg.size()), &error);
  if (!handle) {
    std::string text = error && error->message ? error->message : "cannot parse the logo";
    if (error) g_error_free(error);
    return fail(text);
  }
  LogoTree tree;
  // Owned by the tree from here on, so the early return below releases the handle too.
  tree.handle.reset(handle);
  gdouble w = 0, h = 0;
  // Written as !(w > 0) so that a NaN is refused along with zero and negative sizes; the raster
  // scale divides by the larger of the two.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || !(w > 0) || !(h > 0))
    return fail("the logo has no size");
  tree.width = w;
  tree.height = h;
  return tree;
}

namespace {

void rasterise_logo(SplashScene& scene, std::string_view svg) {
  const std::uint64_t q = scene.logo_size;
  // Filled with transparent pixels before anything can fail: shade_rows indexes Q x Q entries
  // whether or not a logo was drawn.
  scene.logo.assign(q * q, Colour{});
  auto tree = parse_logo(svg);
  if (!tree) return;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(q), static_cast<int>(q));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  cairo_t* cr = cairo_create(surface);
  // The longer side fills the raster and the proportions stay: a 200 x 100 logo at Q = 100 gets k
  // = 0.5 and covers 100 x 50 from the top left corner.
  double k = static_cast<double>(q) / std::max(tree->width, tree->height);
  cairo_scale(cr, k, k);
  RsvgRectangle viewport{0, 0, tree->width, tree->height};
  bool drawn = rsvg_handle_render_document(tree->handle.get(), cr, &viewport, nullptr);
  cairo_destroy(cr);
  // Pending drawing must reach the memory before the pixels are read directly.
  cairo_surface_flush(surface);
  if (drawn) {
    // Cairo keeps premultiplied ARGB in native 32-bit words; the logo wants R, G, B, A.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint64_t y = 0; y < q; ++y) {
      // The stride counts bytes and may exceed 4 x Q, so each row is found through it.
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (std::uint64_t x = 0; x < q; ++x) {
        std::uint32_t p = row[x];
        scene.logo[y * q + x] = {static_cast<float>((p >> 16) & 0xFF) / 255.0f,
                                 static_cast<float>((p >> 8) & 0xFF) / 255.0f, static_cast<float>(p & 0xFF) / 255.0f,
                                 static_cast<float>(p >> 24) / 255.0f};
      }
    }
  }
  cairo_surface_destroy(surface);
}

}  // namespace

SplashScene build_splash_scene_from(std::uint32_t width, std::uint32_t height, float scale, std::string_view svg) {
  SplashScene scene;
  scene.width = width;
  scene.height = height;
  // A 1200 x 800 splash gives 800 x 0.24 = 192. For very small windows the floor of 32 applies,
  // which can make the logo larger than the window; logo_fits covers that case.
  float side = std::roundf(f(std::min(width, height)) * 0.24f);
  scene.logo_size = std::max<std::uint64_t>(32, static_cast<std::uint64_t>(side));
  const std::uint64_t q = scene.logo_size;
  rasterise_logo(scene, svg);

  scene.noise.resize(width);
  scene.delay.resize(width);
  const float half = f(width) * 0.5f;
  for (std::uint64_t x = 0; x < width; ++x) {
    scene.noise[x] = column_noise(x, scale);
    // Columns with high noise near the middle go first. In the middle, noise 1 gives delay 0 and
    // noise 0.5 gives 0.75 x 0.4 = 0.3 s; at the edge with noise 0 the delay approaches 0.75 s.
    // With width 0 the loop never runs, so half is not zero here.
    float spread = 0.2f * std::fabs(f(x) - half) / half + 0.8f * (1.0f - scene.noise[x]);
    scene.delay[x] = 0.75f * clamp01(spread);
  }

  // Also guards the unsigned subtractions below, which would wrap for a logo larger than the
  // window.
  scene.logo_fits = width >= q && height >= q;
  if (scene.logo_fits) {
    scene.logo_x = (width - q) / 2;
    // Raised above the middle by a fortieth of the height; never above the top.
    std::uint64_t centred = (height - q) / 2;
    // At height 800 with Q = 192, centred is 304 and raise is 20, so logo_y is 284.
    std::uint64_t raise = height / 40;
    scene.logo_y = centred >= raise ? centred - raise : 0;
  }
  scene.corner_radius = 8.0f * scale;
  scene.glow_radius = 1.25f * f(q);
  scene.trail_height = 70.0f * scale;
  scene.edge_band = 10.0f * scale;
  return scene;
}

SplashScene build_splash_scene(std::uint32_t width, std::uint32_t height, float scale) {
  return build_splash_scene_from(width, height, scale, logo_svg());
}

// Maps a lattice point to a repeatable value in [0, 1). The arithmetic is unsigned and wraps by
// design, so negative points work as well. The shift by 40 leaves 24 bits, which a float holds
// exactly, and the scaling by 2^-24 therefore rounds nothing up to 1.
float lattice_hash(std::int64_t k, std::uint64_t c) {
  std::uint64_t z = static_cast<std::uint64_t>(k) * 0x9E3779B97F4A7C15ull;
  z ^= c;
  z ^= z >> 31;
  z *= 0x94D049BB133111EBull;
  return static_cast<float>(z >> 40) * 0x1p-24f;
}

float value_noise(float u, std::uint64_t c) {
  float fl = std::floor(u);
  float a = lattice_hash(static_cast<std::int64_t>(fl), c);
  float b = lattice_hash(static_cast<std::int64_t>(fl + 1.0f), c);
  float w = u - fl;
  // Smoothstep weight: 0 at w = 0, 0.15625 at w = 0.25, 0.5 at w = 0.5. Its slope is zero at both
  // ends, so neighbouring cells join without a kink.
  float smooth = (3.0f - (w + w)) * (w * w);
  return (b - a) * smooth + a;
}

// Blends three octaves whose periods grow with the scale factor; s must be above zero because the
// periods are divisors. The weights 0.08, 0.3 and 0.62 add up to 1.
float column_noise(std::uint64_t x, float s) {
  const float X = f(x);
  const float middle_period = 24.0f * s;
  const float broad_period = 110.0f * s;
  const float fine_period = 6.0f * s;
  float m = value_noise(X / middle_period, middle_octave);
  float b = value_noise(X / broad_period, broad_octave);
  float n = value_noise(X / fine_period, fine_octave);
  // The fourth power flattens middling values and keeps the peaks: 0.5 becomes 0.0625, 0.9 about
  // 0.66. A few columns thus stand out from their neighbours.
  float m4 = (m * m) * (m * m);
  return clamp01(n * 0.08f + (b * 0.3f + m4 * 0.62f));
}

SplashFrame build_splash_frame(const SplashScene& scene, float t) {
  SplashFrame frame;
  frame.t = t;
  // Cubic ease-out over the first 0.3 s: at t = 0.15, in is 0.5 and fade 0.875. The logo's reveal
  // follows the same curve from 0.12 s to 1.05 s.
  float in = 1.0f - std::min(1.0f, t / 0.3f);
  frame.fade = 1.0f - in * in * in;
  float shown = 1.0f - clamp01((t - 0.12f) / 0.92999995f);
  frame.reveal = 1.0f - shown * shown * shown;

  // Negative until 1.3 s, when the columns with no delay start to fall; the clamp on age holds the
  // others still until their delay is over.
  const float T = t - 1.3f;
  const float height = f(scene.height);
  frame.columns.resize(scene.width);
  for (std::uint64_t x = 0; x < scene.width; ++x) {
    ColumnState& col = frame.columns[x];
    const float delay = scene.delay[x];
    col.age = std::max(T - delay, 0.0f);
    float fall = col.age / 1.35f;
    // A steady 40 pixels a second plus a quadratic part that reaches 1.2 heights at age 1.35 s.
    // Even a column delayed by 0.75 s is past the bottom by 1.3 + 0.75 + 1.35 = 3.4 s. shade_rows
    // inverts this formula to find when the edge passed a row, so the two must change together.
    col.drop = col.age * 40.0f + (fall * fall) * (1.2f * height);
    // The melt starts before the fall: with delay 0 it runs from 0.85 s to 1.55 s, with delay 0.75
    // from 1.225 s to 1.925 s, while that column falls from 2.05 s.
    col.progress = clamp01((delay * -0.5f + (T + 0.45f)) / 0.7f);
    col.noise = scene.noise[x];
  }
  return frame;
}

// Computes each pixel from its coordinates and the job alone, and writes nothing but the job's own
// rows. The columns must hold at least one entry per pixel of width, and the span must start at
// the first row of its chunk, since y is counted from there.
void shade_rows(const ShadeJob& job) {
  const SplashScene& scene = *job.scene;
  const std::uint64_t width = scene.width;
  const float fw = f(width);
  const float fh = f(scene.height);
  const float q = f(scene.logo_size);
  const float logo_x = f(scene.logo_x);
  const float logo_y = f(scene.logo_y);
  const float centre_x = logo_x + q * 0.5f;
  const float centre_y = logo_y + q * 0.5f;
  const float fade = job.fade;
  const float reveal = job.reveal;
  // The trail weakens from 0.75 at 1.3 s to 0.35 at 4.3 s; at 2.8 s it is 0.55.
  const float trail = 0.75f - 0.4f * std::min(std::max(job.t - 1.3f, 0.0f), 3.0f) / 3.0f;
  const Colour faded_ground{fade * ground.r, fade * ground.g, fade * ground.b, fade * 1.0f};
  // The quadratic factor of the drop: 1.2 heights divided by 1.35 squared.
  const float accel = 1.2f * fh / 1.8225001f;
  const float r = scene.corner_radius;
  const std::uint64_t first_row = job.chunk * job.rows_per_chunk;
  // Beyond this distance on either axis a pixel is surely outside the glow; the
  // margin keeps the test clear of rounding, so the circle itself decides.
  const float glow_reach = scene.glow_radius * 1.01f;

  const std::uint64_t rows = width == 0 ? 0 : job.pixels.size() / width;
  for (std::uint64_t row_index = 0; row_index < rows; ++row_index) {
    const std::uint64_t y = first_row + row_index;
    const float py = f(y) + 0.5f;
    // The age at which a falling edge went past this row (the root of
    // age x 40 + accel x age^2 = py): the same for every column.
    const float passed = (std::sqrt(accel * 4.0f * py + 1600.0f) - 40.0f) / (accel + accel);
    // Depth into the top or bottom corner zone, zero for the rows between, which then skip the
    // corner work.
    const float cdy = py < r ? r - py : (py > fh - r ? py - (fh - r) : 0.0f);
    std::uint32_t* out = job.pixels.data() + row_index * width;

    for (std::uint64_t x = 0; x < width; ++x) {
      const float px = f(x) + 0.5f;
      const ColumnState& col = job.columns[x];
      Colour c;

      if (py < col.drop) {
        // Above the column's falling edge: the ground fading out, and the trail.
        float near = std::max(0.0f, 1.0f - (col.drop - py) / scene.trail_height);
        // Goes from 0 as the edge passes this row to 1 after 0.65 s, when the ground here is gone.
        // For the slowest column that is at the latest 3.4 + 0.65 = 4.05 s.
        float since = std::max(0.0f, (col.age - passed) / 0.65f);
        float left = since > 1.0f ? 0.0f : 1.0f - since;
        float u = left * fade;
        float keep = (3.0f - (u + u)) * (u * u);
        c = {keep * ground.r, keep * ground.g, keep * ground.b, keep * 1.0f};
        float a = std::min(near, 1.0f);
        if (a > 0.0f) {
          // Strongest right behind the edge, where a is 1 and the colour is orange; it turns
          // through pink to violet as a falls to 0 at trail_height.
          float d = (a * a) * trail;
          c = mix_opaque(lerp(violet, lerp(pink, orange, a), a), d, c);
        }
      } else {
        // The column's picture, moved down by its drop.
        const float cy = py - col.drop;
        c = faded_ground;
        if (scene.logo_fits) {
          float dx = px - centre_x;
          float dy = cy - centre_y;
          if (std::fabs(dx) < glow_reach && std::fabs(dy) < glow_reach) {
            float I = std::sqrt(dx * dx + dy * dy) / scene.glow_radius;
            if (I < 1.0f) {
              float fall = 1.0f - I;
              // At most 0.22 in the centre, fading with the square of the distance left to the
              // rim, and halved once the column has fully melted.
              float j = (1.0f - 0.5f * col.progress) * (fall * fall * 0.22f * reveal);
              c = mix_opaque(lerp(violet, pink, std::max(I, 0.0f)), j, c);
            }
          }
          if (logo_x <= px && px < logo_x + q) {
            float ly = cy;
            // Stretches the logo downwards by reading it more slowly below its top row. With noise
            // 0.5 and progress 1 the divisor is 3.2, so a pixel 320 below the top reads row 100.
            // Noisier columns drip further.
            if (cy >= logo_y)
              ly = logo_y + (cy - logo_y) / (1.0f + (3.2f * col.noise + 0.6f) * (col.progress * col.progress));
            // The half-open ranges here and on px keep both floored indices within 0 to Q - 1.
            if (logo_y <= ly && ly < logo_y + q) {
              float row = ly - logo_y;
              float across = px - logo_x;
              const Colour& L = scene.logo[scene.logo_size * static_cast<std::uint64_t>(std::floor(row)) +
                                           static_cast<std::uint64_t>(std::floor(across))];
              Colour lr{reveal * L.r, reveal * L.g, reveal * L.b, reveal * L.a};
              if (col.progress > 0.0f && lr.a > 0.0f) {
                // The logo takes the colours of lava as the melt advances.
                float rel = row / q;
                // Logo channels are premultiplied, so the weighted brightness is divided by alpha
                // to recover the true shade; the floor of 0.001 tames nearly transparent pixels.
                float bright = clamp01((L.b * 0.15f + (L.g * 0.55f + L.r * 0.3f)) / std::max(L.a, 0.001f) * 1.6f);
                Rgb hot = lerp(ember, lerp(orange, gold, std::min(col.progress, 1.0f)), bright);
                // The lower part turns hot sooner: at full progress the weight is 0.55 at the top
                // row and nears 1 at the bottom.
                float k = col.progress * (rel * 0.45f + 0.55f);
                float keep = 1.0f - k;
                // The hot colour is not premultiplied, hence the factor lr.a. Alpha itself stays
                // as it was, so the logo keeps its outline.
                lr.r = k * (lr.a * hot.r) + keep * lr.r;
                lr.g = k * (lr.a * hot.g) + keep * lr.g;
                lr.b = k * (lr.a * hot.b) + keep * lr.b;
              }
              float under = 1.0f - lr.a;
              c = {lr.r + under * c.r, lr.g + under * c.g, lr.b + under * c.b, lr.a + under * c.a};
            }
          }
        }
        // Waits until the column has visibly moved, so no line shows along the top of a resting
        // picture. Here cy is never negative, and the weight runs from fade at the edge to 0.35 x
        // fade at the end of the band.
        if (col.drop > 0.5f && cy < scene.edge_band) {
          // The hot edge at the top of a falling column.
          float e = 1.0f - cy / scene.edge_band;
          float k2 = std::min(1.0f, e * e);
          float w = fade * (e * 0.65f + 0.35f);
          Rgb hot = lerp(pink, gold, k2);
          float keep = 1.0f - w;
          c = {w * hot.r + keep * c.r, w * hot.g + keep * c.g, w * hot.b + keep * c.b, std::max(c.a, w)};
        }
      }

      // Rounded corners.
      if (cdy > 0.0f) {
        float cdx = px < r ? r - px : (px > fw - r ? px - (fw - r) : 0.0f);
        if (cdx > 0.0f) {
          // A soft edge one pixel wide: with r = 8, distance 7.5 gives 1, 8 gives 0.5 and 8.5
          // gives 0. All four channels are scaled because the colour is premultiplied.
          float k = clamp01(r + 0.5f - std::sqrt(cdx * cdx + cdy * cdy));
          c = {c.r * k, c.g * k, c.b * k, c.a * k};
        }
      }

      out[x] = (to_byte(c.a) << 24) | (to_byte(c.r) << 16) | (to_byte(c.g) << 8) | to_byte(c.b);
    }
  }
}

// Both divisions round up, so the last run may be short and there may be fewer runs than workers:
// height 9 on 8 processors gives 2 rows per chunk and 5 runs, the last of one row. Height 0 gives
// no runs and avoids a division by zero.
WorkSplit split_rows(std::uint64_t height, std::uint64_t processors) {
  WorkSplit split;
  split.workers = processors == 0 ? 4 : std::min<std::uint64_t>(processors, 8);
  split.rows_per_chunk = (height + split.workers - 1) / split.workers;
  split.runs = split.rows_per_chunk == 0 ? 0 : (height + split.rows_per_chunk - 1) / split.rows_per_chunk;
  return split;
}

Status shade_frame_with(const SplashScene& scene, const SplashFrame& frame, std::span<std::uint32_t> pixels,
                        std::uint64_t processors, const WorkerSpawner& spawn) {
  const WorkSplit split = split_rows(scene.height, processors);
  const std::uint64_t run_pixels = split.rows_per_chunk * scene.width;
  std::vector<ThreadHandle> workers;
  workers.reserve(split.runs);
  Status status;
  for (std::uint64_t c = 0; c < split.runs; ++c) {
    const std::uint64_t begin = c * run_pixels;
    if (begin >= pixels.size()) break;
    ShadeJob job;
    job.pixels = pixels.subspan(begin, std::min(run_pixels, pixels.size() - begin));
    job.scene = &scene;
    job.columns = frame.columns;
    job.chunk = c;
    job.rows_per_chunk = split.rows_per_chunk;
    job.t = frame.t;
    job.fade = frame.fade;
    job.reveal = frame.reveal;
    // The job is captured by value because it ends with this iteration; its spans and scene
    // pointer still refer to the caller's data.
    auto worker = spawn([job] { shade_rows(job); });
    if (!worker) {
      status = fail(worker.error());
      // Leaves the loop rather than the function, so the workers already running are still joined.
      break;
    }
    workers.push_back(std::move(*worker));
  }
  // The workers read the frame and the scene: all of them end before this returns.
  for (ThreadHandle& w : workers) w.join();
  return status;
}

Status shade_frame(const SplashScene& scene, const SplashFrame& frame, std::span<std::uint32_t> pixels) {
  return shade_frame_with(scene, frame, pixels, std::thread::hardware_concurrency(), [](std::function<void()> body) {
    return spawn_thread("", default_stack_size, std::move(body));
  });
}

}  // namespace zelk::splash
