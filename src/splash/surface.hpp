#pragma once
// The splash's own window: an ARGB override-redirect X window that never takes
// the focus, lets every click through and lies above the other windows, with
// the pixel memory it is presented from. The whole window belongs to the splash
// thread, on an X connection of its own; GTK never sees it.
#include <cstdint>
#include <memory>
#include <span>

namespace zelk::splash {

class SplashSurface {
 public:
  // Releases in the reverse order of acquisition: the image and its pixels, the
  // drawing context, the window, its colour map, the connection.
  virtual ~SplashSurface() = default;
  // Premultiplied BGRA, width x height, top row first.
  virtual std::span<std::uint32_t> pixels() = 0;
  // Puts the pixels on screen with their own per-pixel alpha.
  virtual void present() = 0;
  // Maps the window without activating it.
  virtual void show() = 0;
  // Back above every other window.
  virtual void raise() = 0;
  // Handles what the server sent this window.
  virtual void pump() = 0;
};

// Over the rectangle given in physical pixels. Nothing when the splash cannot be
// had: no display, no 32-bit visual, no compositing manager (the alpha would show
// as black), no input shapes (it would swallow clicks), or the window cannot be made.
std::unique_ptr<SplashSurface> open_splash_surface(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                   std::uint32_t height);

}  // namespace zelk::splash
