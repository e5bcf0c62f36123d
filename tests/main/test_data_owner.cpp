// One process at a time runs the workers of a data folder: a second instance
// comes up at once, its workers wait for the owner and take over when it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "main/child_process.hpp"
#include "main/startup.hpp"
#include "platform/file_lock.hpp"
#include "settings/launcher.hpp"
#include "support/temp_home.hpp"

namespace zelk::app {
namespace {

using namespace std::chrono_literals;

struct FakeApp : AppHandle {
  std::atomic<int> shown{0};
  bool emit(std::string_view, std::string_view, const Json&) override { return true; }
  bool show_window(std::string_view label) override {
    if (label == "main") ++shown;
    return true;
  }
  std::optional<std::string> pick_file(const std::string&, const FileFilter&) override { return std::nullopt; }
  bool has_window(std::string_view label) override { return label == "main"; }
};

struct Ran {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> names;
  void add(std::string name) {
    std::lock_guard lock(mutex);
    names.push_back(std::move(name));
    cv.notify_all();
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return names.size();
  }
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 20s, [&] { return names.size() >= n; });
  }
};

testing::ChildProcess holder(const char* kind, const std::filesystem::path& data) {
  return testing::ChildProcess({ZELK_LOCK_HOLDER, kind, data.string()});
}

TEST(DataOwner, ASecondInstanceComesUpAtOnceAndItsWorkersTakeOverWhenTheOwnerEnds) {
  testing::TempHome home;
  settings::Launcher l = settings::default_launcher_settings();
  l.intro = false;
  testing::write_file(home.data_folder() / "zelk-launcher.json", write_json(settings::launcher_to_json(l)));

  testing::ChildProcess owner = holder("workers", home.data_folder());
  ASSERT_EQ(owner.line(), "held");

  FakeApp app;
  Ran ran;
  WorkerTable table;
  for (const char* name : {"zelk-achievements", "zelk-playtime"}) {
    table.workers.push_back({name, [&ran, name](AppHandle&, std::filesystem::path) { ran.add(name); }});
  }
  // The hook neither waits nor fails: the window shows, the commands answer.
  ASSERT_TRUE(start_workers_with(app, table));
  EXPECT_EQ(app.shown.load(), 1);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ran.count(), 0u) << "a worker ran beside the owner's";

  EXPECT_EQ(owner.finish(), 0);
  ASSERT_TRUE(ran.wait_for(2)) << "the workers did not take over";

  // This process owns the folder now: a third waits in its turn.
  auto third = platform::FileLock::try_acquire(home.data_folder() / workers_lock_file_name);
  ASSERT_TRUE(third) << third.error();
  EXPECT_FALSE(third->has_value());
  EXPECT_TRUE(hold_data_ownership(home.data_folder())) << "held already: at once";
}

TEST(DataOwner, AnOwnerThatIsKilledHandsOver) {
  testing::TempHome home;
  auto first = std::make_unique<testing::ChildProcess>(
      std::vector<std::string>{ZELK_LOCK_HOLDER, "workers", home.data_folder().string()});
  ASSERT_EQ(first->line(), "held");
  testing::ChildProcess second = holder("workers", home.data_folder());
  EXPECT_EQ(second.line(300ms), std::nullopt) << "two owners at once";
  first.reset();  // SIGKILL, as a crash
  EXPECT_EQ(second.line(), "held");
}

}  // namespace
}  // namespace zelk::app
