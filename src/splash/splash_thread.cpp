/*
 * Drives the splash from first pixel to hand-over. It reads the main window's rectangle, opens a
 * surface over it, builds the scene, then loops: read the clock, shade into a private buffer,
 * copy, present, sleep. Time comes from the clock and not from a frame count, so slow frames are
 * skipped over instead of stretching the animation. The clock, sleep, surface and drawing come in
 * through SplashDeps.
 */
#include "splash/splash_thread.hpp"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sound.hpp"

extern "C" const unsigned char zelk_intro_wav[];
extern "C" const std::size_t zelk_intro_wav_size;

namespace zelk::splash {
namespace {

constexpr std::string_view main_label = "main";

void real_sleep(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) {
    sched_yield();
    return;
  }
  timespec left{static_cast<time_t>(duration.count() / 1'000'000'000),
                static_cast<long>(duration.count() % 1'000'000'000)};
  // An interrupted sleep writes the remaining time back into left, so the next attempt waits for
  // just the rest.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

std::chrono::nanoseconds as_duration(float t) {
  return std::chrono::nanoseconds(std::llround(static_cast<double>(t) * 1e9));
}

}  // namespace

std::string_view intro_sound_bytes() { return {reinterpret_cast<const char*>(zelk_intro_wav), zelk_intro_wav_size}; }

float animation_time(std::chrono::nanoseconds since_start) {
  const std::int64_t ns = since_start.count();
  const std::int64_t whole = ns / 1'000'000'000;
  const std::int64_t part = ns % 1'000'000'000;
  return static_cast<float>(part) / 1e9f + static_cast<float>(whole);
}

SplashDeps real_splash_deps() {
  SplashDeps deps;
  deps.clock = &system_clock();
  deps.sleep = real_sleep;
  deps.open_surface = open_splash_surface;
  deps.play_intro = [] { platform::play_wave(intro_sound_bytes()); };
  deps.build_scene = build_splash_scene;
  // play_intro is tested before use in run_splash, the other members are not: they must be set.
  deps.shade = shade_frame;
  return deps;
}

void run_splash(AppHandle& app, bool sounds, const SplashDeps& deps) {
  if (!app.has_window(main_label)) return;

  // Every show request goes through here: at most one is ever sent.
  std::atomic<bool> shown{false};
  auto show_main = [&] {
    if (!shown.exchange(true)) app.show_window(main_label);
  };

  auto position = app.outer_position(main_label);
  auto size = position ? app.outer_size(main_label) : std::nullopt;
  if (!position || !size || size->width == 0 || size->height == 0) return show_main();
  const float scale = static_cast<float>(app.scale_factor(main_label).value_or(1.0));

  std::unique_ptr<SplashSurface> surface = deps.open_surface(position->x, position->y, size->width, size->height);
  if (!surface) return show_main();

  std::span<std::uint32_t> bitmap = surface->pixels();
  std::fill(bitmap.begin(), bitmap.end(), 0u);
  surface->present();
  surface->show();
  if (sounds && deps.play_intro) deps.play_intro();

  SplashScene scene = deps.build_scene(size->width, size->height, scale);
  // Taken after the scene is built, so the time spent on the logo raster does not cut into the
  // animation.
  const auto start = deps.clock->monotonic();
  std::vector<std::uint32_t> frame_buffer(std::size_t{size->width} * size->height, 0u);

  for (;;) {
    const float t = animation_time(deps.clock->monotonic() - start);
    if (t >= show_main_at) {
      show_main();
      // Repeated on each frame from 0.95 s on, since the main window may appear above the splash
      // some time after the request.
      surface->raise();
    }
    if (t >= end_at) break;

    Status shaded = deps.shade(scene, build_splash_frame(scene, t), frame_buffer);
    if (!shaded) {
      // A frame that cannot be drawn ends the splash, but never leaves the
      // program without its window: released, then shown, then focused.
      surface.reset();
      show_main();
      app.focus_window(main_label);
      return;
    }
    // Copied only when fully shaded, so a failed frame never reaches the screen.
    std::copy_n(frame_buffer.begin(), std::min(frame_buffer.size(), bitmap.size()), bitmap.begin());
    surface->present();
    surface->pump();

    // The float t can round to slightly more than the time elapsed, hence the clamp at zero. A
    // frame that took 5 ms sleeps 11.666668 ms; one longer than the period just yields.
    auto work = (deps.clock->monotonic() - start) - as_duration(t);
    if (work < std::chrono::nanoseconds::zero()) work = std::chrono::nanoseconds::zero();
    deps.sleep(work < frame_period ? frame_period - work : std::chrono::nanoseconds::zero());
  }

  show_main();
  // The splash must be gone before the main window is given the focus.
  surface.reset();
  app.focus_window(main_label);
}

void splash_thread(AppHandle& app, bool sounds) { run_splash(app, sounds, real_splash_deps()); }

}  // namespace zelk::splash
