/*
 * Runs real work on the process-wide TaskRuntime and on a named thread, and hands results back
 * through promises with a time limit on the runtime's waits. The works capture locals by
 * reference, so a test waits for them before it looks at what they wrote.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

#include "base/tasks.hpp"
#include "base/threads.hpp"

namespace zelk {
namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, TheBlockingPoolGrowsSoNothingQueuesBehindALongWait) {
  // Many works that each wait for all the others: only a pool that starts a
  // thread per waiting work gets them all inside at once.
  constexpr int works = 40;
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  std::promise<void> all_done;
  int done = 0;
  for (int i = 0; i < works; ++i) {
    TaskRuntime::instance().spawn_blocking(
        [&] {
          std::unique_lock lock(m);
          ++inside;
          cv.notify_all();
          cv.wait_for(lock, 20s, [&] { return inside == works; });
          // The count is kept under the mutex, so exactly one work sees it reach 40 and fulfils
          // the promise, which would throw if set twice.
          if (++done == works) all_done.set_value();
        },
        [](std::string) {});
  }
  auto f = all_done.get_future();
  ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
  // Read without the mutex, as the last change to inside comes before set_value, and the ready
  // future makes it visible here.
  EXPECT_EQ(inside, works);
}

TEST(TaskRuntime, AThrowingWorkIsReportedNotFatal) {
  std::promise<std::string> report;
  TaskRuntime::instance().spawn_blocking([] { throw std::runtime_error("disk gone"); },
                                         [&](std::string text) { report.set_value(std::move(text)); });
  auto f = report.get_future();
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(f.get(), "task panicked: disk gone");
  std::promise<void> ran;
  // An int has no what() text and this call passes no report callback, yet the runtime must
  // survive to run the next task.
  TaskRuntime::instance().spawn([] { throw 1; });
  TaskRuntime::instance().spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
}

TEST(Threads, BearTheirNameCutTo15BytesAndKeepItWhole) {
  std::promise<std::string> seen;
  auto t = spawn_named("zelk-achievements", [&] {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen.set_value(name);
  });
  ASSERT_TRUE(t);
  // Linux holds 16 bytes for a thread name with its closing NUL. The 17-byte name loses its last
  // two letters there, while the object returned by spawn_named keeps them all.
  EXPECT_EQ(t->name(), "zelk-achievements");
  t->join();
  EXPECT_EQ(seen.get_future().get(), "zelk-achievemen");
}

}  // namespace
}  // namespace zelk
