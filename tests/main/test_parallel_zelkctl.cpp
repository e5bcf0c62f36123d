// Several real zelkctl processes changing one library at the same time: each
// change is made on the file as the one before left it, so every game stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "library/library_file.hpp"
#include "main/child_process.hpp"
#include "support/temp_home.hpp"

namespace zelk::app {
namespace {

TEST(ParallelZelkctl, EveryGameAddedAtOnceIsKeptUnderItsOwnId) {
  testing::TempHome home;
  const std::string exe = (home.root() / "games" / "run.sh").string();
  testing::write_file(exe, "#!/bin/sh\n");
  const std::string cover = (home.root() / "c.png").string();
  // A real picture's first bytes: covers are checked by their content.
  testing::write_file(cover, std::string("\x89PNG\r\n\x1a\n", 8) + "png");

  constexpr int count = 20;
  std::vector<std::unique_ptr<testing::ChildProcess>> tools;
  for (int i = 0; i < count; ++i) {
    // Half of them with a cover, which is copied under the lock too.
    std::string args = R"({"name":"Portal","exe":")" + exe + "\"" + (i % 2 ? R"(,"cover":")" + cover + "\"" : "") + "}";
    tools.push_back(std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{ZELKCTL, "--pick", exe, "--pick", cover, "invoke", "add_game", args}));
    ASSERT_TRUE(tools.back()->started());
  }
  std::set<std::string> replies;
  for (auto& tool : tools) {
    auto reply = tool->line();
    ASSERT_TRUE(reply);
    replies.insert(*reply);
    EXPECT_EQ(tool->finish(), 0) << *reply;
  }
  EXPECT_EQ(replies.size(), static_cast<std::size_t>(count)) << "two games were given one id";

  auto games = library::load_library(home.data_folder());
  ASSERT_EQ(games.size(), static_cast<std::size_t>(count));
  std::set<std::string> ids;
  for (const auto& g : games) {
    ids.insert("\"" + g.id + "\"");
    if (!g.cover.empty()) {
      EXPECT_TRUE(std::filesystem::exists(home.data_folder() / "zelk-library" / "covers" / g.cover)) << g.cover;
    }
  }
  EXPECT_EQ(ids, replies);
  EXPECT_TRUE(ids.contains("\"portal\"") && ids.contains("\"portal-20\""));
}

}  // namespace
}  // namespace zelk::app
