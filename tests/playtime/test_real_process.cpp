// The tracker against the machine's own processes: a copy of a real program, run
// from a library game's path, is seen and credited.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "library/commands.hpp"
#include "library/library_file.hpp"
#include "library/session.hpp"
#include "platform/processes.hpp"
#include "playtime/fakes.hpp"
#include "playtime/tracker.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace zelk::playtime {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Child {
 public:
  explicit Child(const fs::path& program) {
    std::string path = program.string();
    std::string seconds = "600";
    char* argv[] = {path.data(), seconds.data(), nullptr};
    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~Child() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// A library holding one game whose program is a copy of /bin/sleep, in a folder
// of the game's own name; gives the program's path.
fs::path library_with_copied_sleep(const testing::TempHome& home, const std::string& id, const std::string& name) {
  const fs::path exe = home.root() / "Games" / name / id;
  fs::create_directories(exe.parent_path());
  fs::copy_file("/bin/sleep", exe);
  fs::permissions(exe, fs::perms::owner_all);
  EXPECT_TRUE(library::save_library(home.data_folder(), {testing::game(id, name, exe.string())}));
  return exe;
}

TEST(RealProcess, ACopiedProgramUnderALibraryGameIsTracked) {
  testing::TempHome home;
  const fs::path exe = library_with_copied_sleep(home, "foo-quest", "Foo Quest");

  Child child(exe);
  ASSERT_GT(child.pid(), 0);

  testing::FakeClock clock;
  testing::RecordingApp app;
  std::vector<notices::Notice> notices;
  Tracker tracker(app, home.data_folder(), clock, platform::system_processes(),
                  [&](notices::Notice n) { notices.push_back(std::move(n)); });
  tracker.start();

  const fs::path file = home.data_folder() / "zelk-library" / "playtime.json";
  const std::string key = normalise_path(exe.string());
  // Ten seconds a tick: the first write comes at thirty.
  for (int i = 0; i < 3; ++i) {
    clock.advance(10s);
    tracker.tick();
  }
  EXPECT_EQ(tracked_game(), std::optional<std::string>("Foo Quest"));
  ASSERT_TRUE(fs::exists(file));
  Store written = ZELK_MUST(load_play_store(home.data_folder()));
  ASSERT_TRUE(written.games.contains(key));
  EXPECT_EQ(written.games.at(key).seconds, 30u);

  // Five minutes in one session make it count: last, the day, the first unlocks.
  for (int i = 0; i < 27; ++i) {
    clock.advance(10s);
    tracker.tick();
  }
  written = ZELK_MUST(load_play_store(home.data_folder()));
  const Play& play = written.games.at(key);
  EXPECT_EQ(play.seconds, 300u);
  EXPECT_EQ(play.last, clock.unix);
  EXPECT_EQ(play.days, std::vector<std::int64_t>{clock.day});
  EXPECT_EQ(written.days, std::vector<std::int64_t>{clock.day});
  EXPECT_TRUE(play.unlocked.contains(1));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].game, "Foo Quest");

  // Once it ends, the game is no longer seen and the session starts to age.
  child.stop();
  clock.advance(5s);
  tracker.tick();
  EXPECT_EQ(tracked_game(), std::nullopt);
  EXPECT_EQ(tracker.sessions().at(key).absent, 5u);
}

TEST(RealProcess, AGameStartedFromTheLibraryStopsCountingWhenItEnds) {
  testing::TempHome home;
  library_with_copied_sleep(home, "bar-quest", "Bar Quest");

  testing::FakeClock clock;
  testing::RecordingApp app;
  Tracker tracker(app, home.data_folder(), clock, platform::system_processes(), [](notices::Notice) {});
  tracker.start();
  // Started as the Play button starts it: a child of ours, with no argument
  // (sleep then fails at once).
  ASSERT_TRUE(library::start_game("bar-quest"));
  int pid;
  {
    std::lock_guard lock(library::current_session().mutex);
    pid = library::current_session().record->process.pid();
  }
  // Nobody asks the record about it: the ended game must not linger as a
  // process that the tracker takes for a running game.
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::this_thread::sleep_for(10ms);
    gone = !fs::exists("/proc/" + std::to_string(pid));
  }
  EXPECT_TRUE(gone);
  clock.advance(5s);
  tracker.tick();
  EXPECT_EQ(tracked_game(), std::nullopt);
  {
    std::lock_guard lock(library::current_session().mutex);
    library::current_session().record.reset();
  }
}

TEST(RealProcess, TheSnapshotSeesThisProcessWithItsPath) {
  auto& list = platform::system_processes();
  auto snapshot = list.snapshot();
  ASSERT_TRUE(snapshot.has_value());
  const auto self = static_cast<std::uint32_t>(::getpid());
  auto it = std::find_if(snapshot->begin(), snapshot->end(), [&](const auto& id) { return id.pid == self; });
  ASSERT_NE(it, snapshot->end());
  EXPECT_GT(it->start, 0u);
  auto image = list.describe(*it);
  ASSERT_TRUE(image.path.has_value());
  EXPECT_EQ(*image.path, fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(image.file_name, fs::read_symlink("/proc/self/exe").filename().string());
}

}  // namespace
}  // namespace zelk::playtime
