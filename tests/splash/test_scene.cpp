// The animation's own figures, bit for bit: the hashes and noise, the frame
// values, named pixels, the picture at t = 0, the logo, and the work split.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "splash/scene.hpp"

namespace zelk::splash {
namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

std::vector<std::uint32_t> shade(const SplashScene& scene, float t, std::uint64_t processors = 8) {
  std::vector<std::uint32_t> pixels(scene.width * scene.height, 0xDEADBEEFu);
  auto status = shade_frame_with(scene, build_splash_frame(scene, t), pixels, processors,
                                 [](std::function<void()> body) { return spawn_thread("", default_stack_size, body); });
  EXPECT_TRUE(status) << status.error();
  return pixels;
}

TEST(SplashNoise, LatticeHashGivesTheTopBitsOfTheMixedIndex) {
  struct Case {
    std::int64_t k;
    std::uint64_t c;
    std::uint32_t top;
  };
  for (const Case& c : {Case{0, 0xBF58476D1CE4E5B9ull, 10259589}, Case{1, 0xBF58476D1CE4E5B9ull, 728125},
                        Case{0, 0x7EB08EDA39C9CB72ull, 6257454}, Case{0, 0x3E08D64756AEB12Bull, 475519}}) {
    EXPECT_EQ(lattice_hash(c.k, c.c), static_cast<float>(c.top) * 0x1p-24f) << c.k << " " << c.c;
  }
  EXPECT_EQ(lattice_hash(0, 0xBF58476D1CE4E5B9ull), 0.61151916f);
}

TEST(SplashNoise, ColumnNoiseHasTheKnownValues) {
  struct Case {
    std::uint64_t x;
    float s;
    float value;
  };
  for (const Case& c : {Case{0, 1.0f, 0.20086202f}, Case{100, 1.0f, 0.78195167f}, Case{12, 1.5f, 0.20774117f},
                        Case{0, 1.5f, 0.20086202f}, Case{0, 2.0f, 0.20086202f}}) {
    EXPECT_EQ(bits(column_noise(c.x, c.s)), bits(c.value)) << c.x << " at " << c.s << ": " << column_noise(c.x, c.s);
  }
}

TEST(SplashNoise, ValueNoiseRunsFromOneLatticePointToTheNext) {
  const std::uint64_t c = 0xBF58476D1CE4E5B9ull;
  EXPECT_EQ(value_noise(0.0f, c), lattice_hash(0, c));
  EXPECT_EQ(value_noise(1.0f, c), lattice_hash(1, c));
  float mid = value_noise(0.5f, c);
  EXPECT_EQ(mid, (lattice_hash(1, c) - lattice_hash(0, c)) * 0.5f + lattice_hash(0, c));
}

TEST(SplashFrame, FadeAndRevealFollowTheirEasing) {
  SplashScene scene = build_splash_scene(64, 64, 1.0f);
  struct Case {
    float t, fade, reveal;
  };
  for (const Case& c : {Case{0.0f, 0.0f, 0.0f}, Case{0.15f, 0.875f, 0.0936861f}, Case{0.3f, 1.0f, 0.4755129f},
                        Case{1.05f, 1.0f, 1.0f}, Case{3.0f, 1.0f, 1.0f}}) {
    SplashFrame f = build_splash_frame(scene, c.t);
    EXPECT_EQ(bits(f.fade), bits(c.fade)) << c.t << ": " << f.fade;
    // Given to seven digits: the float must print as them.
    EXPECT_NEAR(f.reveal, c.reveal, 5e-8) << c.t << ": " << f.reveal;
  }
}

TEST(SplashFrame, AColumnFallsOnlyAfterItsDelay) {
  SplashScene scene = build_splash_scene(200, 800, 1.0f);
  // Before 1.3 s no column has moved.
  for (const ColumnState& col : build_splash_frame(scene, 1.29f).columns) {
    EXPECT_EQ(col.drop, 0.0f);
    EXPECT_EQ(col.age, 0.0f);
  }
  // Half a second after its own start a column of an 800-high splash has dropped 151.7 pixels.
  const std::uint64_t x = 100;
  SplashFrame f = build_splash_frame(scene, 1.3f + scene.delay[x] + 0.5f);
  EXPECT_NEAR(f.columns[x].drop, 151.7f, 0.05f);
  EXPECT_EQ(f.columns[x].noise, scene.noise[x]);
  EXPECT_EQ(build_splash_frame(scene, 4.0f).columns[x].progress, 1.0f);
}

TEST(SplashScene, LogoSizeAndPlace) {
  struct Case {
    std::uint32_t w, h;
    std::uint64_t q;
  };
  for (const Case& c : {Case{1280, 800, 192}, Case{1920, 1080, 259}, Case{140, 140, 34}, Case{133, 2000, 32}}) {
    EXPECT_EQ(build_splash_scene(c.w, c.h, 1.0f).logo_size, c.q) << c.w << "x" << c.h;
  }
  SplashScene s = build_splash_scene(1280, 800, 1.0f);
  EXPECT_EQ(s.logo_x, 544u);
  EXPECT_EQ(s.logo_y, 284u);
  EXPECT_TRUE(s.logo_fits);
  EXPECT_EQ(s.glow_radius, 240.0f);
  SplashScene hi = build_splash_scene(400, 300, 1.5f);
  EXPECT_EQ(hi.corner_radius, 12.0f);
  EXPECT_EQ(hi.trail_height, 105.0f);
  EXPECT_EQ(hi.edge_band, 15.0f);
  for (float d : s.delay) {
    EXPECT_GE(d, 0.0f);
    EXPECT_LE(d, 0.75f);
  }
}

TEST(SplashScene, TheBuiltInLogoIsTheFrontEndsAndIsDrawn) {
  std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/ui-public/logo.svg", std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  EXPECT_EQ(logo_svg().size(), 697u);
  EXPECT_EQ(logo_svg(), file.str());

  auto tree = parse_logo(logo_svg());
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(tree->width, 40.0);
  EXPECT_EQ(tree->height, 40.0);

  SplashScene s = build_splash_scene(1280, 800, 1.0f);
  const std::uint64_t q = s.logo_size;
  // The rounded corner is empty, the middle of the X is the dark stroke, and a
  // point of the gradient between the strokes is opaque violet-pink.
  EXPECT_EQ(s.logo[0].a, 0.0f);
  const Colour& centre = s.logo[(q / 2) * q + q / 2];
  EXPECT_EQ(centre.a, 1.0f);
  EXPECT_NEAR(centre.r, 14 / 255.0f, 0.01f);
  const Colour& left = s.logo[(q / 2) * q + q / 8];
  EXPECT_EQ(left.a, 1.0f);
  EXPECT_GT(left.r, 0.5f);
  EXPECT_GT(left.b, 0.5f);
}

TEST(SplashScene, ALogoThatCannotBeParsedStaysTransparentAndTheGlowStays) {
  EXPECT_FALSE(parse_logo("<svg"));
  SplashScene s = build_splash_scene_from(400, 400, 1.0f, "not svg at all");
  for (const Colour& c : s.logo) EXPECT_EQ(c.a, 0.0f);
  SplashScene good = build_splash_scene(400, 400, 1.0f);
  // The glow still lights the middle, but the logo's own colour is gone.
  auto broken = shade(s, 1.1f);
  auto drawn = shade(good, 1.1f);
  std::uint64_t centre = (s.logo_y + s.logo_size / 2) * 400 + s.logo_x + s.logo_size / 8;
  EXPECT_NE(broken[centre], 0xFF0E1014u);
  EXPECT_NE(broken[centre], drawn[centre]);
}

TEST(SplashShade, EveryPixelIsTransparentAtTheStart) {
  SplashScene s = build_splash_scene(321, 203, 1.0f);
  for (std::uint32_t p : shade(s, 0.0f)) ASSERT_EQ(p, 0u);
}

TEST(SplashShade, NamedPixelsAtHalfASecond) {
  SplashScene s = build_splash_scene(1280, 800, 1.0f);
  auto px = shade(s, 0.5f);
  auto at = [&](std::uint64_t x, std::uint64_t y) { return px[y * 1280 + x]; };
  struct Case {
    std::uint64_t x, y;
    std::uint32_t value;
  };
  // The ground away from the glow and the corners; the corner pixel itself; a
  // pixel at the rounding's edge keeping 0.7218256 of its colour; one inside.
  for (const Case& c : {Case{100, 700, 0xFF0E1014u}, Case{1200, 60, 0xFF0E1014u}, Case{0, 0, 0u},
                        Case{2, 2, 0xB80A0C0Eu}, Case{1277, 797, 0xB80A0C0Eu}, Case{7, 7, 0xFF0E1014u}}) {
    EXPECT_EQ(at(c.x, c.y), c.value) << c.x << "," << c.y << ": " << std::hex << at(c.x, c.y);
  }
  // In memory the bytes are B, G, R, A.
  unsigned char bytes[4];
  std::memcpy(bytes, &px[700 * 1280 + 100], 4);
  EXPECT_EQ(bytes[0], 0x14);
  EXPECT_EQ(bytes[1], 0x10);
  EXPECT_EQ(bytes[2], 0x0E);
  EXPECT_EQ(bytes[3], 0xFF);
}

TEST(SplashShade, TheLogoIsSampledByRoundingDown) {
  // With no melt, a pixel centre inside the square takes the logo entry below
  // and to the left of it, times the reveal (1 at 1.05 s).
  SplashScene s = build_splash_scene(400, 400, 1.0f);
  for (Colour& c : s.logo) c = Colour{};
  const std::uint64_t q = s.logo_size;
  s.logo[3 * q + 5] = Colour{0, 0, 1, 1};
  auto px = shade(s, 1.05f);
  // Column logo_x + 5 at row logo_y + 3 is blue; its neighbours are not.
  SplashFrame f = build_splash_frame(s, 1.05f);
  ASSERT_EQ(f.columns[s.logo_x + 5].progress, 0.0f) << "this column must not have begun to melt";
  EXPECT_EQ(px[(s.logo_y + 3) * 400 + s.logo_x + 5], 0xFF0000FFu);
  EXPECT_NE(px[(s.logo_y + 3) * 400 + s.logo_x + 6], 0xFF0000FFu);
  EXPECT_NE(px[(s.logo_y + 4) * 400 + s.logo_x + 5], 0xFF0000FFu);
}

TEST(SplashShade, ASplashNarrowerThanTheLogoHasNeitherLogoNorGlow) {
  SplashScene s = build_splash_scene(30, 500, 1.0f);
  EXPECT_EQ(s.logo_size, 32u);
  EXPECT_FALSE(s.logo_fits);
  auto px = shade(s, 1.0f);
  // All ground, the corners aside.
  for (std::uint64_t y = 20; y < 480; ++y)
    for (std::uint64_t x = 0; x < 30; ++x) ASSERT_EQ(px[y * 30 + x], 0xFF0E1014u) << x << "," << y;
}

TEST(SplashShade, ThePictureDoesNotDependOnTheNumberOfWorkers) {
  SplashScene s = build_splash_scene(300, 1001, 1.25f);
  for (float t : {0.7f, 1.9f, 2.6f, 3.9f}) {
    auto one = shade(s, t, 1);
    EXPECT_EQ(shade(s, t, 8), one) << t;
    EXPECT_EQ(shade(s, t, 3), one) << t;
  }
}

TEST(SplashShade, FallingColumnsLeaveTheMainWindowUncovered) {
  SplashScene s = build_splash_scene(320, 200, 1.0f);
  // At the end every column has fallen past the bottom and the ground is gone.
  auto px = shade(s, 4.04f);
  for (std::uint32_t p : px) ASSERT_EQ(p, 0u);
  // Mid-fall some pixels carry the hot edge's colour: opaque, reddish, not ground.
  auto mid = shade(s, 1.9f);
  std::size_t hot = 0;
  for (std::uint32_t p : mid)
    if ((p >> 24) > 0x80 && ((p >> 16) & 0xFF) > 0xC0) ++hot;
  EXPECT_GT(hot, 0u);
}

TEST(SplashWork, RowsAreSplitIntoAtMostEightRuns) {
  struct Case {
    std::uint64_t height, processors, workers, rows, runs;
  };
  for (const Case& c : {Case{1000, 12, 8, 125, 8}, Case{600, 0, 4, 150, 4}, Case{5, 8, 8, 1, 5},
                        Case{1001, 8, 8, 126, 8}, Case{1, 3, 3, 1, 1}}) {
    WorkSplit w = split_rows(c.height, c.processors);
    EXPECT_EQ(w.workers, c.workers) << c.height << "/" << c.processors;
    EXPECT_EQ(w.rows_per_chunk, c.rows) << c.height << "/" << c.processors;
    EXPECT_EQ(w.runs, c.runs) << c.height << "/" << c.processors;
  }
}

TEST(SplashWork, EachRunIsShadedOnItsOwnThreadAndTheLastTakesTheRest) {
  SplashScene s = build_splash_scene(10, 1001, 1.0f);
  std::vector<std::uint32_t> pixels(10 * 1001, 0xDEADBEEFu);
  std::atomic<int> started{0};
  auto status = shade_frame_with(s, build_splash_frame(s, 0.5f), pixels, 8, [&](std::function<void()> body) {
    ++started;
    return spawn_thread("", default_stack_size, body);
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(started, 8);
  // Rows 882..1000 are the eighth run's 119 rows: every one was written (all
  // ground here, too narrow for the logo; the bottom corners aside).
  for (std::uint64_t y = 882; y < 990; ++y) ASSERT_EQ(pixels[y * 10 + 5], 0xFF0E1014u) << y;
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xDEADBEEFu), 0);
}

TEST(SplashWork, AWorkerThatCannotStartFailsTheFrameAfterTheOthersHaveEnded) {
  SplashScene s = build_splash_scene(10, 80, 1.0f);
  std::vector<std::uint32_t> pixels(800, 0);
  std::atomic<int> finished{0};
  int calls = 0;
  auto status = shade_frame_with(s, build_splash_frame(s, 0.5f), pixels, 8,
                                 [&](std::function<void()> body) -> Result<ThreadHandle> {
                                   if (++calls == 4)
                                     return fail("failed to spawn thread: Resource temporarily unavailable");
                                   return spawn_thread("", default_stack_size, [&finished, body] {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                     body();
                                     ++finished;
                                   });
                                 });
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().find("Resource temporarily unavailable"), std::string::npos);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(finished, 3) << "the workers already started end before the frame fails";
}

}  // namespace
}  // namespace zelk::splash
