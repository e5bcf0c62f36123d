// The advisory lock of a data folder: one holder at a time, released with the
// holder, and never passed on to a program the holder starts.
#include "platform/file_lock.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/temp_home.hpp"

extern char** environ;

namespace zelk::platform {
namespace {

TEST(FileLock, OneHolderAtATimeAndFreeOnceDropped) {
  testing::TempHome home;
  const auto path = home.root() / "x.lock";
  auto first = FileLock::acquire(path);
  ASSERT_TRUE(first) << first.error();
  auto second = FileLock::try_acquire(path);
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second->has_value());
  { FileLock gone = std::move(*first); }
  auto third = FileLock::try_acquire(path);
  ASSERT_TRUE(third) << third.error();
  EXPECT_TRUE(third->has_value());
  auto no_folder = FileLock::acquire(home.root() / "none" / "x.lock");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "No such file or directory (os error 2)");
}

TEST(FileLock, AStartedProgramDoesNotKeepTheLock) {
  testing::TempHome home;
  const auto path = home.root() / "x.lock";
  auto lock = FileLock::acquire(path);
  ASSERT_TRUE(lock) << lock.error();
  // A game started while we hold it, still running after we let go.
  std::string program = "/bin/sleep", seconds = "30";
  char* argv[] = {program.data(), seconds.data(), nullptr};
  pid_t game = -1;
  ASSERT_EQ(posix_spawn(&game, program.c_str(), nullptr, nullptr, argv, environ), 0);
  { FileLock gone = std::move(*lock); }
  auto again = FileLock::try_acquire(path);
  ::kill(game, SIGKILL);
  ::waitpid(game, nullptr, 0);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->has_value()) << "the game holds the lock";
}

}  // namespace
}  // namespace zelk::platform
