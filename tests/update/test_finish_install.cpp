// What follows a successful install: the event loop is asked to end and the
// watchdog ends the process in any case. Each case runs in a child process.
#include <gtest/gtest.h>

#include <unistd.h>

#include "support/recording_app.hpp"
#include "update/commands.hpp"
#include "update/replace.hpp"

namespace zelk::update {
namespace {

TEST(FinishInstallDeathTest, LoopThatNeverEndsIsEndedByTheWatchdog) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::RecordingApp app;
        finish_install(app);
        if (app.exit_requests != std::vector<int>{0}) ::_exit(5);
        for (;;) ::pause();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FinishInstallDeathTest, UndeliverableRequestEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::RecordingApp app;
        app.deliver_exit = false;
        finish_install(app);
        ::_exit(7);  // never reached
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(QuitWatchdogDeathTest, SleepsThreeSecondsThenEndsWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The exit code tells the sleep: 0 only after exactly 3 s.
        struct Check final : Sleeper {
          void sleep_for(std::chrono::milliseconds d) override {
            if (d != std::chrono::seconds(3)) ::_exit(9);
          }
        } check;
        quit_watchdog(check);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zelk::update
