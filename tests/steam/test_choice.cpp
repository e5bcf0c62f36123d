/*
 * Checks the choice of a Steam list for a game, and the channel that wakes the Steam thread. A
 * choice replaces the stored list by an empty one that carries the chosen app, and clears the old
 * unlocks and icons; an unknown game or one with its own catalogue is turned away with nothing
 * changed. A wake-up goes from wake_steam_thread through a process-wide sender slot to a
 * WakeReceiver. The channel tests share that slot, so those that need a given sender publish it
 * first.
 */
#include "steam/choice.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "library/library_file.hpp"
#include "steam/achievement_list.hpp"
#include "support/temp_home.hpp"

namespace zelk::steam {
namespace {

namespace fs = std::filesystem;

// home must stay the first member: data and exe are initialised from it, in the order of
// declaration.
struct Fixture {
  testing::TempHome home;
  fs::path data = home.data_folder();
  fs::path exe = home.root() / "SteamLibrary/steamapps/common/Portal 2/portal2.exe";

  // The manifest's installdir matches the folder that holds the executable. That match is what
  // makes 620 the installed app for this game.
  Fixture() {
    testing::write_file(
        home.root() / "SteamLibrary/steamapps/appmanifest_620.acf",
        "\"AppState\"\n{\n\t\"appid\"\t\t\"620\"\n\t\"name\"\t\t\"Portal 2\"\n\t\"installdir\"\t\t\"Portal 2\"\n}\n");
    testing::write_file(exe, "");
    EXPECT_TRUE(library::save_library(data, {library::Game{"portal-2", "Portal 2", exe.string(), "", 1, 0}}));
  }
  // These helpers read an optional without a check, which relies on portal-2 being an id the path
  // functions accept.
  fs::path list_path() const { return *achievement_list_path(data, "portal-2"); }
  fs::path unlocked_path() const { return *unlocked_list_path(data, "portal-2"); }
  fs::path icon_path() const { return *icons_folder(data, "portal-2") / "1.png"; }
};

TEST(Choice, UnknownGame) {
  Fixture f;
  EXPECT_EQ(choose_achievement_list(f.data, "portal-3", 620).error(), "jeu inconnu");
  // The refusal has to come before any write: not even the folder of the lists is created.
  EXPECT_FALSE(fs::exists(f.list_path().parent_path()));
}

TEST(Choice, WritesAChosenListAndMarksTheInstalledApp) {
  Fixture f;
  ASSERT_TRUE(choose_achievement_list(f.data, "portal-2", 620));
  auto kept = load_achievement_list(f.data, "portal-2");
  ASSERT_TRUE(kept);
  // The first flag is true because 620 is the app of the manifest, and it turns false for 400
  // below. The second flag marks a list that was chosen. Language and entries stay empty.
  EXPECT_EQ(*kept, (Kept{620, true, true, "", 0, f.exe.string(), {}}));
  ASSERT_TRUE(choose_achievement_list(f.data, "portal-2", 400));
  EXPECT_EQ(*load_achievement_list(f.data, "portal-2"), (Kept{400, false, true, "", 0, f.exe.string(), {}}));
  ASSERT_TRUE(choose_achievement_list(f.data, "portal-2", 0));
  EXPECT_EQ(load_achievement_list(f.data, "portal-2")->steam, 0u);
}

TEST(Choice, SameAppStillClearsTheOldListUnlocksAndIcons) {
  Fixture f;
  // The old list already names app 620. A shortcut for an unchanged app would leave its French
  // entry, its unlocks and its icon behind.
  Kept old{620, true, false, "french", 100, f.exe.string(), {Entry{1, "A", "B", false, "a.png"}}};
  ASSERT_TRUE(save_achievement_list(f.data, "portal-2", old));
  testing::write_file(f.unlocked_path(), "# steam\n1 100 5\n");
  testing::write_file(f.icon_path(), "png");
  ASSERT_TRUE(choose_achievement_list(f.data, "portal-2", 620));
  EXPECT_EQ(*load_achievement_list(f.data, "portal-2"), (Kept{620, true, true, "", 0, f.exe.string(), {}}));
  EXPECT_FALSE(fs::exists(f.unlocked_path()));
  EXPECT_FALSE(fs::exists(f.icon_path()));
}

TEST(Choice, GamesOwnCatalogueIsLeftAlone) {
  Fixture f;
  const std::string catalogue = R"([{"id":1,"name":{"fr":"Un"}}])";
  testing::write_file(f.list_path(), catalogue);
  testing::write_file(f.unlocked_path(), "1 100 5\n");
  testing::write_file(f.icon_path(), "png");
  // The check has to come before the clearing, or the unlocks and the icon would be lost although
  // the choice is refused.
  EXPECT_EQ(choose_achievement_list(f.data, "portal-2", 620).error(), "ce jeu a déjà sa propre liste de succès");
  EXPECT_EQ(testing::read_file(f.list_path()), catalogue);
  EXPECT_TRUE(fs::exists(f.unlocked_path()));
  EXPECT_TRUE(fs::exists(f.icon_path()));
}

TEST(Choice, UnwritableListReportsTheFailure) {
  Fixture f;
  // A file where the achievements folder should be.
  testing::write_file(f.list_path().parent_path(), "");
  EXPECT_EQ(choose_achievement_list(f.data, "portal-2", 620).error(), "le choix n'a pas pu être enregistré");
}

TEST(WakeChannel, WakingBeforeTheSyncStartsDoesNothing) {
  // The slot is process-wide and other tests fill it: it is emptied here, as at
  // the start of a process, and given back afterwards.
  std::optional<WakeSender> kept;
  {
    std::lock_guard lock(steam_wake_sender().lock);
    kept = std::move(steam_wake_sender().sender);
    // Moving out of an optional leaves it holding a moved-from value, so only reset makes the slot
    // empty. The lock ends with this block, before wake_steam_thread needs the slot.
    steam_wake_sender().sender.reset();
  }
  wake_steam_thread();
  {
    std::lock_guard lock(steam_wake_sender().lock);
    EXPECT_FALSE(steam_wake_sender().sender);
    steam_wake_sender().sender = std::move(kept);
  }
}

TEST(WakeChannel, PendingWakeUpsAreTakenTogether) {
  auto [sender, receiver] = make_wake_channel();
  publish_steam_wake_sender(sender);
  wake_steam_thread();
  wake_steam_thread();
  wake_steam_thread();
  // Three wake-ups are pending: the wait uses up one and take_waiting the other two. The next wait
  // therefore finds nothing and times out.
  EXPECT_EQ(receiver.wait_for(std::chrono::milliseconds(0)), WakeReceiver::Wait::woken);
  EXPECT_EQ(receiver.take_waiting(), 2u);
  EXPECT_EQ(receiver.wait_for(std::chrono::milliseconds(1)), WakeReceiver::Wait::timed_out);

  std::thread later([] { wake_steam_thread(); });
  // Thirty seconds is only a ceiling for a slow machine; the wake-up from the other thread ends
  // the wait.
  EXPECT_EQ(receiver.wait_for(std::chrono::seconds(30)), WakeReceiver::Wait::woken);
  later.join();
}

TEST(WakeChannel, ANewSenderReplacesTheOldOne) {
  auto first = make_wake_channel();
  publish_steam_wake_sender(first.first);
  auto second = make_wake_channel();
  publish_steam_wake_sender(second.first);
  wake_steam_thread();
  EXPECT_EQ(first.second.take_waiting(), 0u);
  EXPECT_EQ(second.second.take_waiting(), 1u);
}

TEST(WakeChannel, ClosedWhenNoSenderIsLeft) {
  auto channel = make_wake_channel();
  WakeReceiver receiver = std::move(channel.second);
  { WakeSender gone = std::move(channel.first); }
  // The sender was moved into the inner block and destroyed there, so no other copy keeps the
  // channel open. The result must be closed, not timed_out.
  EXPECT_EQ(receiver.wait_for(std::chrono::seconds(30)), WakeReceiver::Wait::closed);

  auto other = make_wake_channel();
  WakeSender sender = other.first;
  { WakeReceiver dropped = std::move(other.second); }
  // With the receiver gone, send reports the failure by its result.
  EXPECT_FALSE(sender.send());
}

}  // namespace
}  // namespace zelk::steam
