// When a window's page is loaded again after its web process died: until the
// third death within one minute.
#include <gtest/gtest.h>

#include <vector>

#include "shell/page_restarts.hpp"

namespace zelk::shell {
namespace {

using namespace std::chrono_literals;

struct Case {
  const char* what;
  std::vector<std::chrono::milliseconds> deaths;  // since the start
  std::vector<bool> reloads;                      // the answer to each death
};

TEST(PageRestarts, ReloadsUntilTheThirdDeathWithinAMinute) {
  const std::vector<Case> cases{
      {"three at once", {0s, 1s, 2s}, {true, true, false}},
      {"the third just inside the minute", {0s, 30s, 59999ms}, {true, true, false}},
      {"the first has left the minute", {0s, 30s, 60s}, {true, true, true}},
      {"spread out for ever", {0s, 40s, 80s, 120s, 160s}, {true, true, true, true, true}},
      {"a burst after a quiet spell", {0s, 100s, 101s, 102s}, {true, true, true, false}},
      {"stopped stays stopped", {0s, 1s, 2s, 300s, 600s}, {true, true, false, false, false}},
  };
  const auto start = std::chrono::steady_clock::time_point{} + 1000h;
  for (const Case& c : cases) {
    PageRestarts restarts;
    std::vector<bool> got;
    for (auto at : c.deaths) got.push_back(restarts.reload_after_death(start + at));
    EXPECT_EQ(got, c.reloads) << c.what;
    EXPECT_EQ(restarts.stopped(), !c.reloads.back()) << c.what;
  }
}

}  // namespace
}  // namespace zelk::shell
