// The queue and the notice thread's steps, with a fake application, a recording
// sleeper and thread starts the test runs itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "notices/notice_queue.hpp"

namespace zelk::notices {
namespace {

// Stands in for the application: window calls become lines of text in log, in call order, and
// emitted notices are kept in payloads. The mutex covers both vectors while notice threads run;
// the tests read them without it once those threads are done.
struct FakeApp : AppHandle {
  std::mutex mutex;
  std::vector<std::string> log;
  bool window = false;
  bool can_build = true;
  // The second rectangle is 40 shorter than the first. The y of 492 expected below comes from the
  // full height, (1080 - 95.2) / 2 = 492.4; a height of 1040 would give 472.
  std::optional<Monitor> monitor = Monitor{0, 0, 1920, 1080, 0, 0, 1920, 1040, 1.0};
  std::vector<Json> payloads;

  void note(std::string s) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(s));
  }
  bool emit(std::string_view event, std::string_view label, const Json& payload) override {
    // note takes and releases the mutex itself, so it has to be called before the lock below:
    // std::mutex can't be locked twice by one thread.
    note("emit " + std::string(event) + " " + std::string(label));
    std::lock_guard lock(mutex);
    payloads.push_back(payload);
    return true;
  }
  bool show_window(std::string_view) override { return false; }
  std::optional<std::string> pick_file(const std::string&, const FileFilter&) override { return std::nullopt; }
  bool has_window(std::string_view label) override { return label == "notify" && window; }
  bool build_window(const WindowSpec& spec) override {
    note("build " + spec.label + " " + spec.page + " " + std::to_string(spec.width) + "x" +
         std::to_string(spec.height) + (spec.transparent ? " transparent" : "") +
         (spec.focusable ? "" : " unfocusable") + (spec.always_on_top ? " on-top" : "") +
         (spec.skip_taskbar ? " no-taskbar" : ""));
    // After a refused build has_window goes on answering false.
    window = can_build;
    return can_build;
  }
  std::optional<Monitor> primary_monitor() override { return monitor; }
  void set_window_size(std::string_view, std::uint32_t w, std::uint32_t h) override {
    note("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  void set_window_position(std::string_view, std::int32_t x, std::int32_t y) override {
    note("move " + std::to_string(x) + "," + std::to_string(y));
  }
  void set_ignore_cursor_events(std::string_view, bool ignore) override {
    note(ignore ? "click-through" : "clickable");
  }
  void show_window_inactive(std::string_view) override { note("show"); }
  void hide_window(std::string_view) override { note("hide"); }
  void set_webview_visible(std::string_view, bool visible) override { note(visible ? "view on" : "view off"); }
};

// Returns at once and keeps the duration, so a test can check how long a notice would stay up
// without waiting for it. The vector has no lock, so the steps must run on one thread at a time.
struct RecordingSleeper : Sleeper {
  std::vector<std::chrono::milliseconds> sleeps;
  void sleep_for(std::chrono::milliseconds d) override { sleeps.push_back(d); }
};

// Wires a queue to the fakes. Thread bodies are only stored, so notices pile up until the test
// runs them on its own thread, which makes the order of calls repeatable. The callbacks capture
// this and the queue holds a pointer to sleeper, so a Harness must stay where it was made; queue
// comes last and is therefore destroyed before what it refers to.
struct Harness {
  FakeApp app;
  RecordingSleeper sleeper;
  settings::Launcher launcher = settings::default_launcher_settings();
  int sounds = 0;
  int starts = 0;
  bool refuse_start = false;
  std::vector<std::function<void()>> bodies;  // started threads, run by the test
  NoticeQueue queue{NoticeDeps{
      .settings = [this] { return launcher; },
      .play_sound = [this] { ++sounds; },
      .sleeper = &sleeper,
      .start_thread = [this](std::function<void()> body) -> Status {
        // A refusal returns before the count, so starts holds successful starts only.
        if (refuse_start) return fail("failed to spawn thread: Resource temporarily unavailable (os error 11)");
        ++starts;
        bodies.push_back(std::move(body));
        return {};
      },
  }};

  void run_started_threads() {
    while (!bodies.empty()) {
      // The body is moved out and erased before it runs, because a body that queues a notice could
      // add to bodies and invalidate a reference into it.
      auto body = std::move(bodies.front());
      bodies.erase(bodies.begin());
      body();
    }
  }
};

// seq and place are filled with values that must not reach the payload: the queue numbers the
// notice itself and takes the place from the settings.
Notice named(std::string name) {
  Notice n;
  n.heading = "Succès débloqué";
  n.game = "Zelk";
  n.name = std::move(name);
  n.seq = 99;  // replaced by the queue
  n.place = "ignored";
  return n;
}

TEST(NoticeQueue, ABurstStartsOneThreadShowsInOrderAndNumbersFromOne) {
  Harness h;
  h.queue.queue(h.app, named("a"));
  h.queue.queue(h.app, named("b"));
  h.queue.queue(h.app, named("c"));
  // The first call starts the thread and the next two find it running. That state is set by the
  // start, not by the body, which hasn't run yet here.
  EXPECT_EQ(h.starts, 1);
  EXPECT_TRUE(h.queue.running());
  h.run_started_threads();
  EXPECT_FALSE(h.queue.running());
  ASSERT_EQ(h.app.payloads.size(), 3u);
  const char* names[] = {"a", "b", "c"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(h.app.payloads[i]["name"], names[i]);
    EXPECT_EQ(h.app.payloads[i]["seq"], i + 1);
    EXPECT_EQ(h.app.payloads[i]["place"], "right");
    EXPECT_EQ(h.app.payloads[i]["scale"], 0.85);
  }
  // One wait of seven seconds for each notice, the last one included.
  EXPECT_EQ(h.sleeper.sleeps, std::vector<std::chrono::milliseconds>(3, std::chrono::seconds(7)));
  EXPECT_EQ(h.sounds, 3);
  EXPECT_FALSE(h.queue.current());

  // The window is built once, shown for each notice without hiding between them
  // (its view first, so that it never maps without its card), and hidden once at
  // the end.
  std::vector<std::string> want = {
      "build notify notify.html 440x112 transparent unfocusable on-top no-taskbar",
      "size 374x95",
      "move 1528,492",
      "click-through",
      "view on",
      "show",
      "emit zelk-notice notify",
      "size 374x95",
      "move 1528,492",
      "click-through",
      "view on",
      "show",
      "emit zelk-notice notify",
      "size 374x95",
      "move 1528,492",
      "click-through",
      "view on",
      "show",
      "emit zelk-notice notify",
      "hide",
      "view off",
  };
  // With the default factor 0.85 the window is 440 * 0.85 = 374 wide and 112 * 0.85 = 95.2, so 95,
  // high. Its x is 1920 - 374 - 18 = 1528.
  EXPECT_EQ(h.app.log, want);

  // The next burst starts a new thread and goes on numbering.
  h.queue.queue(h.app, named("d"));
  EXPECT_EQ(h.starts, 2);
  h.run_started_threads();
  // The counter belongs to the queue and not to a thread, so the fourth notice gets 4 although a
  // second thread shows it.
  EXPECT_EQ(h.app.payloads.back()["seq"], 4);
}

TEST(NoticeQueue, ANoticeQueuedWhileOneIsShownWaitsItsTurn) {
  Harness h;
  h.queue.queue(h.app, named("first"));
  // The steps are called directly here, and the stored thread body is never run. A step that shows
  // a notice returns true and leaves it as the current one.
  ASSERT_TRUE(h.queue.step(h.app));  // "first" on screen
  ASSERT_TRUE(h.queue.current());
  EXPECT_EQ(h.queue.current()->name, "first");
  h.queue.queue(h.app, named("second"));
  EXPECT_EQ(h.starts, 1);
  ASSERT_TRUE(h.queue.step(h.app));
  EXPECT_EQ(h.queue.current()->name, "second");
  // With nothing left to show, the step clears the current notice and returns false, which ends
  // the thread's loop.
  EXPECT_FALSE(h.queue.step(h.app));
  EXPECT_FALSE(h.queue.current());
}

TEST(NoticeQueue, SettingsAreReadForEachNotice) {
  Harness h;
  h.queue.queue(h.app, named("a"));
  h.queue.queue(h.app, named("b"));
  // Both notices are already queued when the settings change, so the new values can only arrive if
  // they are read at the step and not at queueing.
  h.launcher.notice_place = "Top";  // an unknown text: placed like "right", carried unchanged
  h.launcher.notice_size = "small";
  h.launcher.sounds = false;
  ASSERT_TRUE(h.queue.step(h.app));
  EXPECT_EQ(h.queue.current()->place, "Top");
  EXPECT_EQ(h.queue.current()->scale, 0.72);
  EXPECT_EQ(h.sounds, 0);
  h.launcher.notice_place = "top";
  // The size must match exactly: "LARGE" falls back to 0.85 instead of giving 1.0.
  h.launcher.notice_size = "LARGE";
  h.launcher.sounds = true;
  ASSERT_TRUE(h.queue.step(h.app));
  EXPECT_EQ(h.queue.current()->scale, 0.85);
  EXPECT_EQ(h.sounds, 1);
  EXPECT_EQ(h.app.payloads[1]["place"], "top");
}

TEST(NoticeQueue, NoMonitorKeepsTheWindowWhereItIs) {
  Harness h;
  h.app.monitor.reset();
  h.queue.queue(h.app, named("a"));
  h.run_started_threads();
  // rfind with position 0 matches only at the start of the line, so a result of 0 would mean a
  // size or move call was made.
  for (auto& line : h.app.log) {
    EXPECT_NE(line.rfind("size", 0), 0u) << line;
    EXPECT_NE(line.rfind("move", 0), 0u) << line;
  }
  EXPECT_EQ(h.app.payloads.size(), 1u);
}

TEST(NoticeQueue, AWindowThatCannotBeBuiltDropsEachNoticeWithoutWaiting) {
  Harness h;
  h.app.can_build = false;
  h.queue.queue(h.app, named("a"));
  h.queue.queue(h.app, named("b"));
  // The loop still takes both notices off the queue and ends, but with no window there is no
  // event, sound or wait for either, and nothing to hide.
  h.run_started_threads();
  EXPECT_TRUE(h.app.payloads.empty());
  EXPECT_TRUE(h.sleeper.sleeps.empty());
  EXPECT_EQ(h.sounds, 0);
  EXPECT_FALSE(h.queue.current());
  EXPECT_FALSE(h.queue.running());
  EXPECT_EQ(std::count(h.app.log.begin(), h.app.log.end(), "hide"), 0);
}

TEST(NoticeQueue, AThreadThatCannotStartLetsTheNextNoticeTryAgain) {
  Harness h;
  h.refuse_start = true;
  h.queue.queue(h.app, named("a"));
  // A failed start keeps the notice queued but leaves the queue not running; otherwise the next
  // call would count on a thread that doesn't exist. That next call starts one thread, which shows
  // both, oldest first.
  EXPECT_FALSE(h.queue.running());
  EXPECT_EQ(h.queue.queued(), 1u);
  h.refuse_start = false;
  h.queue.queue(h.app, named("b"));
  EXPECT_EQ(h.starts, 1);
  h.run_started_threads();
  ASSERT_EQ(h.app.payloads.size(), 2u);
  EXPECT_EQ(h.app.payloads[0]["name"], "a");
  EXPECT_EQ(h.app.payloads[1]["name"], "b");
}

TEST(NoticeQueue, ConcurrentProducersLoseNothingAndNumbersAreUnique) {
  FakeApp app;
  struct NoSleep : Sleeper {
    void sleep_for(std::chrono::milliseconds) override {}
  } sleeper;
  std::mutex threads_mutex;
  std::vector<std::thread> threads;
  NoticeQueue queue{NoticeDeps{
      .settings = [] { return settings::default_launcher_settings(); },
      .play_sound = [] {},
      .sleeper = &sleeper,
      .start_thread = [&](std::function<void()> body) -> Status {
        // Producers can get here at the same time, so the vector of threads needs its own lock.
        std::lock_guard lock(threads_mutex);
        threads.emplace_back(std::move(body));
        return {};
      },
  }};
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < 250; ++i) queue.queue(app, named(std::to_string(p) + "-" + std::to_string(i)));
    });
  }
  for (auto& t : producers) t.join();
  // The threads are taken out under the lock and joined outside it. The loop repeats until a pass
  // finds none, so one added during the joins would be joined too.
  for (;;) {
    std::vector<std::thread> batch;
    {
      std::lock_guard lock(threads_mutex);
      batch.swap(threads);
    }
    if (batch.empty()) break;
    for (auto& t : batch) t.join();
  }
  EXPECT_FALSE(queue.running());
  EXPECT_EQ(queue.queued(), 0u);
  ASSERT_EQ(app.payloads.size(), 1000u);
  std::set<std::uint64_t> seqs;
  for (auto& p : app.payloads) seqs.insert(p["seq"].get<std::uint64_t>());
  // 1000 different numbers with 1 as the lowest and 1000 as the highest leave no room for a gap.
  EXPECT_EQ(seqs.size(), 1000u);
  EXPECT_EQ(*seqs.begin(), 1u);
  EXPECT_EQ(*seqs.rbegin(), 1000u);
}

}  // namespace
}  // namespace zelk::notices
