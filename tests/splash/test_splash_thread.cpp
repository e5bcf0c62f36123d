// The splash thread's timeline and exits, with a fake clock, a fake window and a
// fake shell: "main" is shown once, the splash is gone before the focus request,
// and every way out leaves the program with its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "splash/splash_thread.hpp"
#include "support/recording_app.hpp"

namespace zelk::splash {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

// Time moves only when a test callback adds to now, so a run gives the same timings on each
// machine. It starts at 1 s rather than zero, so elapsed time has to come from a difference of two
// readings, not from one reading.
class FakeClock : public Clock {
 public:
  std::chrono::steady_clock::time_point monotonic() override { return std::chrono::steady_clock::time_point{} + now; }
  std::uint64_t unix_seconds() override { return 0; }
  std::int64_t local_day() override { return 0; }
  std::chrono::nanoseconds now{1'000'000'000};
};

// Writes what happens to the splash into the app's own log, so one list holds
// the order of everything.
class FakeSurface : public SplashSurface {
 public:
  // The buffer starts non-zero, so a first present without clearing it would be logged as
  // "present" and fail the tests that expect "present-clear".
  FakeSurface(testing::RecordingApp& app, std::size_t pixels) : app_(app), pixels_(pixels, 0xABCDu) {}
  // The log entry comes from the destructor, so "release" marks the moment the owner really lets
  // go of the surface.
  ~FakeSurface() override { app_.note("release", ""); }
  std::span<std::uint32_t> pixels() override { return pixels_; }
  void present() override {
    bool clear = std::all_of(pixels_.begin(), pixels_.end(), [](std::uint32_t p) { return p == 0; });
    app_.note(clear ? "present-clear" : "present", "");
  }
  void show() override { app_.note("map", ""); }
  void raise() override { app_.note("raise", ""); }
  // Left out of the log, so the exact lists in the tests don't depend on how often it is called.
  void pump() override {}

 private:
  // The app has to outlive the surface, because the destructor still writes to its log.
  testing::RecordingApp& app_;
  std::vector<std::uint32_t> pixels_;
};

// Holds the fakes and the switches for one run. The defaults describe a run that succeeds; a test
// changes what it needs and then calls run(). The callbacks capture this, so a Rig must stay where
// it was built and not be copied or moved.
struct Rig {
  testing::RecordingApp app;
  FakeClock clock;
  std::chrono::nanoseconds work = 1ms;  // each frame's shading
  std::vector<std::chrono::nanoseconds> sleeps;
  std::vector<float> frame_times;
  bool surface_fails = false;
  // In seconds of animation time. The first frame at or past it fails, after its time has been
  // recorded and its work added to the clock.
  std::optional<float> shading_fails_at;
  std::array<std::int64_t, 4> opened{};
  float scene_scale = 0;
  SplashDeps deps;

  Rig() {
    app.windows = {"main"};
    app.position = AppHandle::Point{100, 50};
    app.size = AppHandle::Size{40, 30};
    // Differs from 1, the fallback scale, so a test can tell a scale that was read from one that
    // was replaced.
    app.scale = 1.5;
    deps.clock = &clock;
    deps.sleep = [this](std::chrono::nanoseconds d) {
      sleeps.push_back(d);
      // The clock jumps by exactly the pause asked for, so four seconds of animation pass without
      // waiting. A pause of zero moves nothing, and then only the work in shade brings the end
      // nearer.
      clock.now += d;
    };
    deps.open_surface = [this](std::int32_t x, std::int32_t y, std::uint32_t w,
                               std::uint32_t h) -> std::unique_ptr<SplashSurface> {
      // Stored before the failure check, so the requested place is known even when no surface is
      // made. "open" is logged only on success.
      opened = {x, y, w, h};
      if (surface_fails) return nullptr;
      app.note("open", "");
      // Widening w first makes the product a size_t instead of a 32-bit value that could wrap.
      return std::make_unique<FakeSurface>(app, std::size_t{w} * h);
    };
    deps.play_intro = [this] { app.note("sound", ""); };
    deps.build_scene = [this](std::uint32_t w, std::uint32_t h, float s) {
      app.note("scene", "");
      scene_scale = s;
      return build_splash_scene(w, h, s);
    };
    deps.shade = [this](const SplashScene& scene, const SplashFrame& frame, std::span<std::uint32_t> px) -> Status {
      frame_times.push_back(frame.t);
      clock.now += work;
      if (shading_fails_at && frame.t >= *shading_fails_at) return fail("failed to spawn thread: no");
      // The opaque top byte keeps a shaded pixel from being zero (width 40 gives 0xFF000028), so
      // FakeSurface never takes a drawn frame for a clear one.
      std::fill(px.begin(), px.end(), 0xFF000000u | static_cast<std::uint32_t>(scene.width));
      return {};
    };
  }

  Log run(bool sounds = true) {
    run_splash(app, sounds, deps);
    return app.window_log();
  }
};

std::size_t count(const Log& log, std::string_view what) {
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), what));
}
// Gives log.size() when the entry is absent, which compares as later than everything. A check of
// order therefore needs a count beside it.
std::size_t index_of(const Log& log, std::string_view what) {
  return static_cast<std::size_t>(std::find(log.begin(), log.end(), what) - log.begin());
}
// Works on its own copy and drops every match, leaving the rest in order.
Log without(Log log, std::initializer_list<std::string_view> dropped) {
  std::erase_if(log,
                [&](const std::string& e) { return std::find(dropped.begin(), dropped.end(), e) != dropped.end(); });
  return log;
}

TEST(SplashThread, TheTimelineShowsMainOnceAtTheHandOverAndFocusesItAfterTheSplashIsGone) {
  Rig rig;
  Log log = rig.run();
  EXPECT_EQ(rig.opened, (std::array<std::int64_t, 4>{100, 50, 40, 30}));
  EXPECT_EQ(rig.scene_scale, 1.5f);

  // Start: made, presented fully transparent, mapped, the sound, then the scene.
  Log start(log.begin(), log.begin() + 8);
  EXPECT_EQ(start, (Log{"position:main", "size:main", "scale:main", "open", "present-clear", "map", "sound", "scene"}));

  EXPECT_EQ(count(log, "show:main"), 1u);
  EXPECT_EQ(count(log, "focus:main"), 1u);
  // The end: set top-most, released, then the focus request; nothing after.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(Log(log.end() - 3, log.end()), (Log{"raise", "release", "focus:main"}));

  // Frames before 0.95 s are never raised; from the hand-over on, every pass is.
  auto first_late = std::find_if(rig.frame_times.begin(), rig.frame_times.end(), [](float t) { return t >= 0.95f; });
  // These two checks must come before the lines below, which step back from first_late and read
  // through it.
  ASSERT_NE(first_late, rig.frame_times.begin());
  ASSERT_NE(first_late, rig.frame_times.end());
  EXPECT_LT(*(first_late - 1), 0.95f);
  std::size_t late_frames = static_cast<std::size_t>(rig.frame_times.end() - first_late);
  // The pass that finds the end reached draws no frame but still raises the splash, hence one more
  // than the late frames.
  EXPECT_EQ(count(log, "raise"), late_frames + 1) << "each pass from 0.95 s on, and the last";
  EXPECT_LT(index_of(log, "show:main"), index_of(log, "raise"));

  // About sixty frames a second for 4.05 s, the last one before 4.05 s.
  EXPECT_GE(rig.frame_times.size(), 240u);
  // A pass takes 1 ms of work and a pause of about 15.666668 ms. 4.05 s divided by 16.666668 ms is
  // just under 243, so about 243 frames, numbers 0 to 242, start before the end.
  EXPECT_LE(rig.frame_times.size(), 244u);
  EXPECT_EQ(rig.frame_times.front(), 0.0f);
  EXPECT_LT(rig.frame_times.back(), 4.05f);
  // Each pause takes off the pass's own work (t as a float is within a step of the clock).
  for (auto d : rig.sleeps) EXPECT_NEAR(static_cast<double>(d.count()), 15'666'668.0, 500.0);
  // count() compares whole entries, so the first "present-clear" is not included.
  EXPECT_EQ(count(log, "present"), rig.frame_times.size());
}

TEST(SplashThread, SlowPassesOnlyYieldAndTheHandOverStillFollowsTheClock) {
  Rig rig;
  // Longer than a whole frame at sixty a second, so nothing is left to sleep and shading alone
  // moves the clock.
  rig.work = 40ms;
  Log log = rig.run();
  for (auto d : rig.sleeps) EXPECT_EQ(d, 0ns);
  EXPECT_EQ(count(log, "show:main"), 1u);
  // No frame skipped and none made up: one frame per 40 ms pass.
  EXPECT_NEAR(static_cast<double>(rig.frame_times.size()), 4.05 / 0.04, 1.5);
  auto first_late = std::find_if(rig.frame_times.begin(), rig.frame_times.end(), [](float t) { return t >= 0.95f; });
  // Frames start at multiples of 40 ms: number 23 is at 0.92 s and number 24 at 0.96 s, so the
  // hand-over is at most one pass late.
  EXPECT_LT(*first_late, 0.95f + 0.041f);
  EXPECT_EQ(Log(log.end() - 2, log.end()), (Log{"release", "focus:main"}));
}

TEST(SplashThread, AFirstPassPastTheEndShowsReleasesAndFocusesInOneGo) {
  Rig rig;
  // Building the scene took the machine 4.2 seconds after time 0 was read.
  rig.deps.build_scene = [&](std::uint32_t w, std::uint32_t h, float s) {
    // The first reading is unshifted and each later one is 4.2 s on, past the 4.05 s end, so the
    // loop finds itself finished before it draws anything.
    struct Later : Clock {
      FakeClock* inner;
      bool first = true;
      std::chrono::steady_clock::time_point monotonic() override {
        auto now = inner->monotonic();
        if (!first) return now + 4200ms;
        first = false;
        return now;
      }
      std::uint64_t unix_seconds() override { return 0; }
      std::int64_t local_day() override { return 0; }
    };
    // Static because deps.clock still points to it after this callback has returned. Its state
    // would survive into another call, so both members are set each time.
    static Later later;
    later.inner = &rig.clock;
    later.first = true;
    rig.deps.clock = &later;
    return build_splash_scene(w, h, s);
  };
  Log log = rig.run();
  EXPECT_TRUE(rig.frame_times.empty());
  // There is no "scene" entry, since the replacement callback above doesn't log one.
  EXPECT_EQ(without(log, {"position:main", "size:main", "scale:main"}),
            (Log{"open", "present-clear", "map", "sound", "show:main", "raise", "release", "focus:main"}));
}

TEST(SplashThread, SoundsOffRunsSilent) {
  Rig rig;
  Log log = rig.run(false);
  EXPECT_EQ(count(log, "sound"), 0u);
  EXPECT_EQ(count(log, "show:main"), 1u);
  EXPECT_EQ(log.back(), "focus:main");
}

TEST(SplashThread, EveryWayOutLeavesMainShown) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> set_up;
    // The whole remaining log is compared, so a second show or an unexpected focus request fails
    // the case too.
    Log expected;  // without the queries
  };
  const std::vector<Case> cases = {
      {"no main window", [](Rig& r) { r.app.windows.clear(); }, {}},
      {"no outer position", [](Rig& r) { r.app.position.reset(); }, {"show:main"}},
      {"no outer size", [](Rig& r) { r.app.size.reset(); }, {"show:main"}},
      {"zero width",
       [](Rig& r) {
         r.app.size = AppHandle::Size{0, 30};
       },
       {"show:main"}},
      {"zero height",
       [](Rig& r) {
         r.app.size = AppHandle::Size{40, 0};
       },
       {"show:main"}},
      {"no splash window (no compositor, no 32-bit visual)", [](Rig& r) { r.surface_fails = true; }, {"show:main"}},
      // A frame that cannot be drawn before the hand-over: released, shown, focused.
      {"a worker cannot start at the first frame",
       [](Rig& r) { r.shading_fails_at = 0.0f; },
       {"open", "present-clear", "map", "sound", "scene", "release", "show:main", "focus:main"}},
  };
  for (const Case& c : cases) {
    // A fresh rig for each case, so neither the log nor a changed setting carries over.
    Rig rig;
    c.set_up(rig);
    Log log = without(rig.run(), {"position:main", "size:main", "scale:main"});
    EXPECT_EQ(log, c.expected) << c.name;
  }
}

TEST(SplashThread, AWorkerFailureAfterTheHandOverShowsNoSecondTime) {
  Rig rig;
  // Between the hand-over at 0.95 s and the end at 4.05 s, so main is already visible when the
  // failure comes.
  rig.shading_fails_at = 2.0f;
  Log log = rig.run();
  EXPECT_EQ(count(log, "show:main"), 1u);
  EXPECT_EQ(Log(log.end() - 3, log.end()), (Log{"raise", "release", "focus:main"}));
}

TEST(SplashThread, AScaleFactorThatCannotBeHadIsOne) {
  Rig rig;
  rig.app.scale.reset();
  rig.run();
  // scene_scale starts at 0, so 1 can only have come through the run.
  EXPECT_EQ(rig.scene_scale, 1.0f);
}

TEST(SplashThread, AnimationTimeAddsTheSecondsToTheNanosecondsPart) {
  EXPECT_EQ(animation_time(0ns), 0.0f);
  EXPECT_EQ(animation_time(950'000'000ns), 0.95f);
  // The expected value is added up in float just as the function does it, because the rounded sum
  // need not be the same float as 4.05f.
  EXPECT_EQ(animation_time(4'050'000'000ns), 0.05f + 4.0f);
  EXPECT_LT(animation_time(949'999'000ns), 0.95f);
  EXPECT_GE(animation_time(4'050'000'000ns), end_at);
}

TEST(SplashThread, TheIntroSoundIsTheFrontEndsWave) {
  std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/ui-public/sounds/intro.wav", std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  // The fixed size also covers a wave that can't be opened: the stream would then give an empty
  // string, and two empty strings would compare equal below.
  EXPECT_EQ(intro_sound_bytes().size(), 790'350u);
  EXPECT_EQ(intro_sound_bytes(), file.str());
}

}  // namespace
}  // namespace zelk::splash
