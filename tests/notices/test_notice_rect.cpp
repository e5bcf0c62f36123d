/*
 * Checks the arithmetic that places the notice window on a monitor, the factor behind each size
 * word and the outline of the card inside the window. The placement table feeds notice_size_factor
 * into notice_window_rect, so a row covers both, and the later tests take scales and words outside
 * the normal range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "notices/notice_queue.hpp"

namespace zelk::notices {
namespace {

AppHandle::Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, double scale) {
  AppHandle::Monitor m;
  m.x = x;
  m.y = y;
  m.width = w;
  m.height = h;
  m.scale = scale;
  return m;
}

// want lists width, height, x and y, in that order.
struct Case {
  AppHandle::Monitor monitor;
  const char* size;
  const char* place;
  NoticeRect want;
};

TEST(NoticeWindowRect, PlacesBySizeAndPlace) {
  const Case cases[] = {
      // 95.2 rounds to 95; y 492.4 truncated.
      {monitor(0, 0, 1920, 1080, 1.0), "medium", "right", {374, 95, 1528, 492}},
      // 966.8 truncated, not rounded.
      {monitor(0, 0, 1920, 1080, 1.0), "medium", "bottom-right", {374, 95, 1528, 966}},
      // 100.8 rounds to 101; margin 22.5; 1316.7 truncated.
      {monitor(0, 0, 2560, 1440, 1.25), "small", "bottom-left", {396, 101, 22, 1316}},
      {monitor(0, 0, 3840, 2160, 1.5), "large", "top", {660, 168, 1590, 27}},
      {monitor(0, 0, 1920, 1080, 1.0), "medium", "top-left", {374, 95, 18, 18}},
      {monitor(0, 0, 1920, 1080, 1.0), "medium", "top-right", {374, 95, 1528, 18}},
      {monitor(0, 0, 1920, 1080, 1.0), "medium", "left", {374, 95, 18, 492}},
      {monitor(0, 0, 1920, 1080, 1.0), "medium", "bottom", {374, 95, 773, 966}},
      // Unknown texts, a capital included, and the empty text are "right".
      {monitor(0, 0, 1920, 1080, 1.0), "medium", "Right", {374, 95, 1528, 492}},
      {monitor(0, 0, 1920, 1080, 1.0), "medium", "", {374, 95, 1528, 492}},
      // A monitor left of the origin: negative coordinates truncate toward zero.
      {monitor(-1920, 0, 1920, 1080, 1.0), "medium", "top-left", {374, 95, -1902, 18}},
      {monitor(-1000, 0, 1000, 1080, 1.0), "medium", "top", {374, 95, -687, 18}},
  };
  for (const Case& c : cases) {
    // The position is worked out from the unrounded size: 1080 - 95.2 - 18 = 966.8 gives 966,
    // where the rounded height 95 would give 967. Size and margin both grow with the monitor's
    // scale: at 1.5, "large" is 440 * 1.5 = 660 wide, x is (3840 - 660) / 2 = 1590 and y is 18 *
    // 1.5 = 27.
    NoticeRect r = notice_window_rect(c.monitor, notice_size_factor(c.size), c.place);
    EXPECT_EQ(r.width, c.want.width) << c.place << " " << c.size;
    EXPECT_EQ(r.height, c.want.height) << c.place << " " << c.size;
    EXPECT_EQ(r.x, c.want.x) << c.place << " " << c.size;
    EXPECT_EQ(r.y, c.want.y) << c.place << " " << c.size;
  }
}

TEST(NoticeWindowRect, SaturatesAndTreatsNotANumberAsZero) {
  // A width of 440e12 stops at the largest unsigned value, and the x far below zero stops at the
  // smallest signed one.
  NoticeRect huge = notice_window_rect(monitor(0, 0, 100, 100, 1e12), 1.0, "right");
  EXPECT_EQ(huge.width, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(huge.x, std::numeric_limits<std::int32_t>::min());
  NoticeRect nan = notice_window_rect(monitor(0, 0, 100, 100, std::nan("")), 1.0, "right");
  EXPECT_EQ(nan.width, 0u);
  EXPECT_EQ(nan.x, 0);
  EXPECT_EQ(nan.y, 0);
  // A negative width can't be held unsigned and becomes 0 instead of wrapping round.
  NoticeRect negative = notice_window_rect(monitor(0, 0, 100, 100, -1.0), 1.0, "right");
  EXPECT_EQ(negative.width, 0u);
}

TEST(NoticeSizeFactor, ExactWordsOnly) {
  EXPECT_EQ(notice_size_factor("small"), 0.72);
  EXPECT_EQ(notice_size_factor("large"), 1.0);
  for (const char* other : {"medium", "", "Small", "LARGE", "small "})
    EXPECT_EQ(notice_size_factor(other), 0.85) << other;
}

// The card of the notification page, as the window is cut to it without a compositor.
TEST(NoticeCardOutline, IsTheCardTimesTheSizeFactor) {
  // The outline isn't rounded to whole pixels: at 0.85 it is 357 wide with 8.5 on either side,
  // which adds up to 374.
  for (double f : {0.72, 0.85, 1.0}) {
    const auto o = notice_card_outline(f);
    EXPECT_DOUBLE_EQ(o.x, 10 * f);
    EXPECT_DOUBLE_EQ(o.y, 10 * f);
    EXPECT_DOUBLE_EQ(o.width, 420 * f);
    EXPECT_DOUBLE_EQ(o.height, 92 * f);
    EXPECT_DOUBLE_EQ(o.radius, 20 * f);
    // Centred in the window of the same factor.
    EXPECT_DOUBLE_EQ(o.x * 2 + o.width, 440 * f);
    EXPECT_DOUBLE_EQ(o.y * 2 + o.height, 112 * f);
  }
}

}  // namespace
}  // namespace zelk::notices
