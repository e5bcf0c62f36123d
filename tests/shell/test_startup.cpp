// The set-up hook with a fake application: which threads start, in which order,
// and who shows the window "main".
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "main/startup.hpp"
#include "settings/launcher.hpp"
#include "support/temp_home.hpp"

namespace zelk::app {
namespace {

struct FakeApp : AppHandle {
  bool main_exists = true;
  bool show_ok = true;
  int shown = 0;
  bool emit(std::string_view, std::string_view, const Json&) override { return true; }
  bool show_window(std::string_view label) override {
    if (label == "main") ++shown;
    return show_ok;
  }
  std::optional<std::string> pick_file(const std::string&, const FileFilter&) override { return std::nullopt; }
  bool has_window(std::string_view label) override { return label == "main" && main_exists; }
};

// Worker threads write here while the test thread reads, so the mutex guards all the fields. names
// and folders grow together: the same index in both belongs to one start.
struct Started {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> names;
  std::vector<std::string> folders;
  std::optional<bool> splash_sounds;
  void add(std::string name, std::string folder = "") {
    std::lock_guard lock(mutex);
    names.push_back(std::move(name));
    folders.push_back(std::move(folder));
    cv.notify_all();
  }
  // Gives up with false after five seconds instead of hanging. The count is tested before
  // sleeping, so starts made before the call are not missed; more than n also satisfies it.
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return names.size() >= n; });
  }
};

// The bodies keep a reference to started, so it must outlive the threads that run them.
WorkerTable table_for(Started& started, bool with_splash) {
  WorkerTable t;
  for (const char* name : {"zelk-discord", "zelk-achievements", "zelk-steam", "zelk-playtime", "zelk-account"}) {
    t.workers.push_back(
        {name, [&started, name](AppHandle&, std::filesystem::path folder) { started.add(name, folder.string()); }});
  }
  if (with_splash) {
    t.splash = [&started](AppHandle&, bool sounds) {
      {
        // Stored before add announces the splash, so a test woken by that name finds the value
        // set. The inner block releases the mutex first, because add locks it again and std::mutex
        // is not recursive.
        std::lock_guard lock(started.mutex);
        started.splash_sounds = sounds;
      }
      started.add("zelk-splash");
    };
  }
  return t;
}

void write_settings(const testing::TempHome& home, bool intro, bool sounds) {
  settings::Launcher l = settings::default_launcher_settings();
  l.intro = intro;
  l.sounds = sounds;
  testing::write_file(home.data_folder() / "zelk-launcher.json", write_json(settings::launcher_to_json(l)));
}

TEST(StartWorkers, ProgramTableNamesTheThreadsInOrder) {
  WorkerTable t = program_workers();
  std::vector<std::string> names;
  for (auto& w : t.workers) names.push_back(w.name);
  EXPECT_EQ(names, (std::vector<std::string>{"zelk-discord", "zelk-achievements", "zelk-steam", "zelk-playtime",
                                             "zelk-account"}));
}

TEST(StartWorkers, IntroOffStartsTheWorkersWithTheFolderAndShowsMain) {
  testing::TempHome home;
  write_settings(home, false, true);
  FakeApp app;
  Started started;
  ASSERT_TRUE(start_workers_with(app, table_for(started, true)));
  ASSERT_TRUE(started.wait_for(5));
  // Five names already satisfy the wait, so a sixth, unwanted start could still be on its way; the
  // pause gives it time to be recorded.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard lock(started.mutex);
  EXPECT_EQ(started.names.size(), 5u) << "no splash";
  for (auto& f : started.folders) EXPECT_EQ(f, home.data_folder().string());
  EXPECT_EQ(app.shown, 1);
}

TEST(StartWorkers, IntroOnLeavesMainToTheSplash) {
  testing::TempHome home;
  write_settings(home, true, false);
  FakeApp app;
  Started started;
  ASSERT_TRUE(start_workers_with(app, table_for(started, true)));
  // Five workers and the splash make six.
  ASSERT_TRUE(started.wait_for(6));
  std::lock_guard lock(started.mutex);
  // An empty optional does not equal false, so this also proves that the splash body ran and
  // stored the setting.
  EXPECT_EQ(started.splash_sounds, false);
  EXPECT_EQ(app.shown, 0);
}

TEST(StartWorkers, WithoutASplashTheHookShowsMainItself) {
  testing::TempHome home;  // no settings file: intro on
  FakeApp app;
  Started started;
  // A table without a splash. Not the program's own: its watcher, sync and
  // tracker threads would go on using this test's app after it is gone.
  ASSERT_TRUE(start_workers_with(app, table_for(started, false)));
  ASSERT_TRUE(started.wait_for(5));
  EXPECT_EQ(app.shown, 1);
}

TEST(StartWorkers, NoMainWindowIsNotAFailureButAFailedShowIs) {
  testing::TempHome home;
  write_settings(home, false, true);
  FakeApp app;
  app.main_exists = false;
  // An empty table starts no threads, which leaves the result to hang on the window alone: a
  // missing "main" gives true with nothing shown, a refused show gives false.
  EXPECT_TRUE(start_workers_with(app, WorkerTable{}));
  EXPECT_EQ(app.shown, 0);
  app.main_exists = true;
  app.show_ok = false;
  EXPECT_FALSE(start_workers_with(app, WorkerTable{}));
}

}  // namespace
}  // namespace zelk::app
