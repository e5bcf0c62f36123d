#pragma once
// The thread "zelk-splash": lays the splash over the main window's rectangle,
// starts the intro sound, presents about sixty frames a second, shows "main"
// beneath it at 0.95 s, and at 4.05 s destroys the splash and gives "main" the
// focus. On every way out "main" has been asked to show once, unless there is
// no main window at all: Zelk never starts without a window.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "base/app.hpp"
#include "base/clock.hpp"
#include "base/result.hpp"
#include "splash/scene.hpp"
#include "splash/surface.hpp"

namespace zelk::splash {

// One sixtieth of a second in single precision, in whole nanoseconds.
inline constexpr std::chrono::nanoseconds frame_period{16'666'668};
inline constexpr float show_main_at = 0.95f;
inline constexpr float end_at = 4.05f;

// What the thread uses of the outside world; tests give fakes.
struct SplashDeps {
  Clock* clock = nullptr;
  // Sleeps this long; zero only yields the processor.
  std::function<void(std::chrono::nanoseconds)> sleep;
  std::function<std::unique_ptr<SplashSurface>(std::int32_t x, std::int32_t y, std::uint32_t width,
                                               std::uint32_t height)>
      open_surface;
  std::function<void()> play_intro;
  std::function<SplashScene(std::uint32_t width, std::uint32_t height, float scale)> build_scene;
  std::function<Status(const SplashScene&, const SplashFrame&, std::span<std::uint32_t>)> shade;
};

SplashDeps real_splash_deps();

// The built-in intro sound, byte for byte the front-end's "/sounds/intro.wav".
std::string_view intro_sound_bytes();

// The seconds since `start` as the animation reads them: the nanoseconds part
// and the whole seconds, each made single precision, then added.
float animation_time(std::chrono::nanoseconds since_start);

void run_splash(AppHandle& app, bool sounds, const SplashDeps& deps);

// The body of "zelk-splash".
void splash_thread(AppHandle& app, bool sounds);

}  // namespace zelk::splash
