/*
 * Checks that a path is accepted only once the very same text has been recorded, from one thread
 * or from several. The tests share one process-wide list, so each uses paths that the others never
 * record.
 */
#include <gtest/gtest.h>

#include <thread>

#include "settings/picked.hpp"

namespace zelk::settings {
namespace {

constexpr const char* refused = "fichier non choisi dans la fenêtre de sélection";

TEST(PickedPaths, OnlyTheExactTextsPickedInThisRunAreAccepted) {
  // The list lives for the process: each run of the test picks a folder of its own.
  static int run = 0;
  const std::string folder = "/home/u/Jeux" + std::to_string(++run);
  const std::string path = folder + "/Mon Jeu/game.exe";
  // Must run before the record call: the refusal here shows that the later acceptance comes from
  // recording.
  auto before = check_picked_path(path);
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error(), refused);
  record_picked_path(path);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(check_picked_path(path));
  // Near misses in case, trailing space, doubled slash, separators and length: normalising or
  // prefix matching would accept one.
  for (const std::string& other :
       {folder + "/Mon Jeu/Game.exe", folder + "/Mon Jeu/game.exe ", folder + "//Mon Jeu/game.exe",
        "\\home\\u\\Jeux" + std::to_string(run) + "\\Mon Jeu\\game.exe", folder + "/Mon Jeu/game.ex", std::string()}) {
    auto r = check_picked_path(other);
    ASSERT_FALSE(r) << other;
    EXPECT_EQ(r.error(), refused);
  }
}

TEST(PickedPaths, APathPickedTwiceStaysAccepted) {
  record_picked_path("/twice");
  record_picked_path("/twice");
  EXPECT_TRUE(check_picked_path("/twice"));
}

// Threads record distinct paths, so an entry lost to a concurrent insert fails its own check.
TEST(PickedPaths, RecordAndCheckFromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        std::string p = "/t" + std::to_string(t) + "/" + std::to_string(i);
        record_picked_path(p);
        EXPECT_TRUE(check_picked_path(p));
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(check_picked_path("/t7/199"));
}

}  // namespace
}  // namespace zelk::settings
