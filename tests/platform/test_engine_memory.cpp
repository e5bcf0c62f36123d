// The allocator's tunable the engine's processes inherit, and the environment
// every program the launcher starts gets instead: the user's own.
#include "platform/engine_memory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/spawn.hpp"
#include "support/temp_home.hpp"

namespace zelk::platform {
namespace {

using namespace std::chrono_literals;

TEST(EngineMemory, TheThresholdIsAddedToWhatTheUserSetUnlessTheUserSetsOne) {
  const std::string ours(kEngineTunable);
  struct Case {
    std::optional<std::string_view> user;
    std::string expected;
  } cases[] = {
      {std::nullopt, ours},
      {"", ours},
      {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:" + ours},
      {"glibc.malloc.mmap_threshold=65536", "glibc.malloc.mmap_threshold=65536"},
      {"glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=65536",
       "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=65536"},
      // Another tunable whose name begins the same is not the threshold.
      {"glibc.malloc.mmap_threshold_x=1", "glibc.malloc.mmap_threshold_x=1:" + ours},
  };
  for (const Case& c : cases) EXPECT_EQ(engine_tunables(c.user), c.expected) << (c.user ? *c.user : "(unset)");
}

TEST(EngineMemory, AProgramGetsTheUsersValueBackOrNoneWhenTheUserHadNone) {
  const char* env[] = {"HOME=/home/u", "GLIBC_TUNABLES=ours", "PATH=/bin", nullptr};
  EXPECT_EQ(program_environment(env, true, std::string("glibc.malloc.arena_max=2")),
            (std::vector<std::string>{"HOME=/home/u", "GLIBC_TUNABLES=glibc.malloc.arena_max=2", "PATH=/bin"}));
  EXPECT_EQ(program_environment(env, true, std::nullopt), (std::vector<std::string>{"HOME=/home/u", "PATH=/bin"}));
  // Left alone, the environment is passed on whole.
  EXPECT_EQ(program_environment(env, false, std::nullopt),
            (std::vector<std::string>{"HOME=/home/u", "GLIBC_TUNABLES=ours", "PATH=/bin"}));
}

// Once tuned, this process holds the threshold for the engine, while a started
// game sees the value this process was given.
TEST(EngineMemory, AStartedGameSeesTheUsersEnvironmentNotTheEngines) {
  testing::TempHome home;
  // Tuned once per process, as the launcher is.
  static const bool tuned = [] {
    ::setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=4", 1);
    tune_engine_processes();
    return true;
  }();
  ASSERT_TRUE(tuned);
  EXPECT_EQ(std::string(std::getenv("GLIBC_TUNABLES")), "glibc.malloc.arena_max=4:" + std::string(kEngineTunable));

  // The program writes what it was given: its /proc environ is no witness, as
  // the C library's loader cuts the tunables' string there while it reads it.
  const auto seen = home.root() / "seen";
  auto child = spawn_program(
      {"/bin/sh", "-c", R"(printf '%s' "${GLIBC_TUNABLES-(unset)}" > "$0.part" && mv "$0.part" "$0")", seen.string()},
      home.root());
  ASSERT_TRUE(child) << child.error();
  for (int i = 0; i < 500 && !std::filesystem::exists(seen); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(testing::read_file(seen), "glibc.malloc.arena_max=4");
}

}  // namespace
}  // namespace zelk::platform
