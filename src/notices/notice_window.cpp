/*
 * Sizes, places, builds, shows and hides the notice window for the queue's thread. One size factor
 * scales both the window rectangle, in physical pixels, and the card outline, in logical pixels,
 * so both must be given the same factor. The window is looked up by its label and reused once
 * built.
 */
#include <cmath>
#include <limits>

#include "notices/notice_queue.hpp"

namespace zelk::notices {
namespace {

// Converting an out-of-range double to an integer is undefined behaviour, so NaN and negatives
// become 0 and large values stop at the maximum before the cast.
std::uint32_t to_u32_rounded(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  double r = std::round(v);  // halves away from zero
  if (r >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

// Drops the fraction toward zero, so 492.4 gives 492 and -10.8 gives -10. Negative results are
// valid, as a monitor may lie left of or above the origin.
std::int32_t to_i32_truncated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(std::trunc(v));
}

}  // namespace

double notice_size_factor(std::string_view notice_size) {
  if (notice_size == "small") return 0.72;
  if (notice_size == "large") return 1.0;
  return 0.85;
}

NoticeRect notice_window_rect(const AppHandle::Monitor& monitor, double size_factor, std::string_view place) {
  const double s = monitor.scale;
  // On a 1920 x 1080 monitor at the origin, scale 1, factor 0.85: 374 x 95.2 with a margin of 18.
  // For "right", x is 1920 - 374 - 18 = 1528 and y is (1080 - 95.2) / 2 = 492.4, returned as 374 x
  // 95 at 1528, 492.
  const double v = size_factor * 440.0 * s;
  const double i = size_factor * 112.0 * s;
  // The margin follows the monitor's scale but not the size factor, so small and large cards keep
  // the same distance from the edge.
  const double m = 18.0 * s;
  const double X = monitor.x, Y = monitor.y, W = monitor.width, H = monitor.height;
  const double left = X + m, right = X + W - v - m, centre_x = X + (W - v) / 2;
  const double top = Y + m, bottom = Y + H - i - m, centre_y = Y + (H - i) / 2;
  double x = right, y = centre_y;
  if (place == "top") x = centre_x, y = top;
  else if (place == "bottom") x = centre_x, y = bottom;
  else if (place == "left") x = left, y = centre_y;
  else if (place == "top-left") x = left, y = top;
  else if (place == "top-right") x = right, y = top;
  else if (place == "bottom-left") x = left, y = bottom;
  else if (place == "bottom-right") x = right, y = bottom;
  return NoticeRect{to_u32_rounded(v), to_u32_rounded(i), to_i32_truncated(x), to_i32_truncated(y)};
}

bool get_or_build_notice_window(AppHandle& app) {
  if (app.has_window(notice_label)) return true;
  AppHandle::WindowSpec spec;
  spec.label = std::string(notice_label);
  spec.page = "notify.html";
  spec.title = "Zelk";
  // The size at factor 1; the queue resizes the window before a show when it knows the primary
  // monitor.
  spec.width = 440;
  spec.height = 112;
  spec.resizable = false;
  spec.transparent = true;
  spec.decorations = false;
  spec.always_on_top = true;
  spec.focusable = false;
  spec.skip_taskbar = true;
  spec.shadow = false;
  return app.build_window(spec);
}

AppHandle::RoundedRect notice_card_outline(double size_factor) {
  // At factor 0.85 the card starts at 8.5, 8.5, measures 357 x 78.2 and has a radius of 17.
  return AppHandle::RoundedRect{10 * size_factor, 10 * size_factor, 420 * size_factor, 92 * size_factor,
                                20 * size_factor};
}

void show_notice_window(AppHandle& app, double size_factor) {
  app.set_window_outline(notice_label, notice_card_outline(size_factor));
  app.set_ignore_cursor_events(notice_label, true);
  // The page first, then the window: a window mapped before its view is shown
  // draws a frame without its card.
  app.set_webview_visible(notice_label, true);
  app.show_window_inactive(notice_label);
}

// The reverse order of showing: the window leaves the screen first, so it is not seen without its
// page.
void hide_notice_window(AppHandle& app) {
  app.hide_window(notice_label);
  app.set_webview_visible(notice_label, false);
}

}  // namespace zelk::notices
