// The definitions sync on a real data folder, a fake Steam library and a scripted
// server in place of Steam's Web API and image servers.
#include "steam/sync.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/threads.hpp"
#include "library/library_file.hpp"
#include "steam/achievement_list.hpp"
#include "steam/choice.hpp"
#include "support/https_server.hpp"
#include "support/recording_app.hpp"
#include "support/temp_home.hpp"

namespace zelk::steam {
namespace {

namespace fs = std::filesystem;
using testing::Received;
using testing::Reply;
using testing::ScriptedServer;
using testing::TempHome;

using testing::RecordingApp;

// Wall time stands still until a test moves it, while monotonic time is real. The value is atomic
// because the loop's thread reads it while the test advances it. The starting time falls on day
// 1700000000 / 86400 = 19675.
class FakeClock : public Clock {
 public:
  std::chrono::steady_clock::time_point monotonic() override { return std::chrono::steady_clock::now(); }
  std::uint64_t unix_seconds() override { return now; }
  std::int64_t local_day() override { return static_cast<std::int64_t>(now / 86400); }
  std::atomic<std::uint64_t> now{1'700'000'000};
};

// The lengths are 4 signature bytes plus 10 of text here, and 8 plus 9 for the PNG; a wrong count
// would cut the body or read past the literal.
const std::string jpeg("\xFF\xD8\xFF\xE0 jpeg body", 14);
const std::string png("\x89PNG\r\n\x1a\n png body", 17);
constexpr const char* schema_path = "/IPlayerService/GetGameAchievements/v1/";

// The suffix ends up in the first achievement's name, "2" giving "Premier2", so a caller can make
// the definitions differ from one fetch to the next. FIRST has no "hidden" field, which must be
// read as false.
std::string schema_reply(const std::string& suffix = "") {
  return R"({"response": {"achievements": [
      {"internal_name": "FIRST", "localized_name": "Premier)" +
         suffix + R"(", "localized_desc": "Le début", "icon": "first.jpg", "internal_key": 256},
      {"internal_name": "SECOND", "localized_name": "Second", "localized_desc": "", "hidden": true, "icon": "second.png", "internal_key": 257}]}})";
}

// All four base addresses lead to one server, so a test tells the services apart by request path.
// The two hooks run inside the server's handlers, which lets a test change the data folder in the
// middle of a sweep; set them before the sweep starts.
class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.set_env("LANGUAGE", "fr_FR");
    config_.web_api = server_.base_url();
    config_.store = server_.base_url();
    config_.shared_images = server_.base_url();
    config_.community_images = server_.base_url();
    config_.extra_ca_pem = testing::test_ca_pem();
    server_.on(schema_path, [this](const Received& r) {
      {
        // The lock covers only the push and is released before the hook runs: a hook that called
        // schema_requests() would otherwise lock the same mutex twice.
        std::lock_guard lock(mutex_);
        languages_.push_back(r.query);
      }
      if (on_schema_) on_schema_();
      return Reply::json(schema_reply());
    });
    // Icons exist only for app 400; a path without a route of its own gets a 404, the store search
    // included.
    server_.otherwise([this](const Received& r) {
      if (r.path.ends_with("/400/first.jpg")) return Reply::bytes(jpeg, "image/jpeg");
      if (r.path.ends_with("/400/second.png")) {
        if (on_icon_) on_icon_();
        return Reply::bytes(png, "image/png");
      }
      return Reply::status_only(404);
    });
    // A Steam library holding the game, so the game is recognised without a store search.
    steamapps_ = home_.root() / "SteamLibrary" / "steamapps";
    // The installdir matches the folder under common that holds exe_, which ties that path to app
    // 400.
    testing::write_file(
        steamapps_ / "appmanifest_400.acf",
        "\"AppState\"\n{\n\t\"appid\"\t\t\"400\"\n\t\"name\"\t\t\"Portal\"\n\t\"installdir\"\t\t\"Portal\"\n}\n");
    exe_ = steamapps_ / "common" / "Portal" / "portal.exe";
    testing::write_file(exe_, "MZ");
  }

  fs::path data() const { return home_.data_folder(); }
  fs::path icon(const std::string& id, const std::string& file) const {
    return data() / "achievements" / "icons" / id / file;
  }

  void add_game(const std::string& id, const fs::path& exe) {
    // The id doubles as the name. The whole vector is saved each time, so games added earlier stay
    // in the library.
    games_.push_back(library::Game{id, id, exe.string(), "", 1, 0});
    ASSERT_TRUE(library::save_library(data(), games_));
  }

  std::size_t schema_requests() {
    std::lock_guard lock(mutex_);
    return languages_.size();
  }

  DefinitionsSync make_sync() { return DefinitionsSync(app_, data(), clock_, config_); }

  TempHome home_;
  ScriptedServer server_;
  SteamConfig config_;
  RecordingApp app_;
  FakeClock clock_;
  fs::path steamapps_;
  fs::path exe_;
  std::vector<library::Game> games_;
  std::mutex mutex_;
  std::vector<std::string> languages_;
  std::function<void()> on_schema_;
  std::function<void()> on_icon_;
};

TEST_F(SyncTest, OneSweepStoresTheListAndItsIcons) {
  add_game("portal", exe_);
  // The sweep runs on the test's own thread, so its results can be checked as soon as it returns.
  make_sync().sweep();

  auto kept = load_achievement_list(data(), "portal");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->steam, 400u);
  EXPECT_TRUE(kept->installed);
  EXPECT_FALSE(kept->chosen);
  EXPECT_EQ(kept->lang, "french");
  EXPECT_EQ(kept->at, clock_.now.load());
  EXPECT_EQ(kept->exe, exe_.string());
  ASSERT_EQ(kept->items.size(), 2u);
  // The internal_key of the reply becomes the entry's id.
  EXPECT_EQ(kept->items[0], (Entry{256, "Premier", "Le début", false, "first.jpg"}));
  EXPECT_EQ(kept->items[1], (Entry{257, "Second", "", true, "second.png"}));
  EXPECT_NE(languages_.at(0).find("language=french"), std::string::npos);
  EXPECT_NE(languages_.at(0).find("appid=400"), std::string::npos);
  // Icons are stored under the achievement's id, not the name they were served under: first.jpg
  // becomes 256.jpg.
  EXPECT_EQ(testing::read_file(icon("portal", "256.jpg")), jpeg);
  EXPECT_EQ(testing::read_file(icon("portal", "257.png")), png);
  EXPECT_EQ(app_.events, (std::vector<std::string>{"zelk-achievements@main:null"}));
}

TEST_F(SyncTest, FreshListIsNotFetchedButMissingIconsAre) {
  add_game("portal", exe_);
  auto sync = make_sync();
  sync.sweep();
  fs::remove(icon("portal", "257.png"));

  clock_.now += 604800 - 3600;  // six days and 23 hours
  sync.sweep();

  EXPECT_EQ(schema_requests(), 1u);
  EXPECT_TRUE(fs::exists(icon("portal", "257.png")));
  // Fetching a lost icon again is not announced; the one event is from the first sweep.
  EXPECT_EQ(app_.count(), 1u);
}

TEST_F(SyncTest, StaleListIsFetchedAgainAndAnnouncedOnlyWhenItChanged) {
  add_game("portal", exe_);
  auto sync = make_sync();
  sync.sweep();

  // An age of exactly one week already counts as stale.
  clock_.now += 604800;
  sync.sweep();
  EXPECT_EQ(schema_requests(), 2u);
  // The time moves on even when the definitions are the same; otherwise the list would stay stale
  // and be fetched on each later sweep.
  EXPECT_EQ(load_achievement_list(data(), "portal")->at, clock_.now.load());
  EXPECT_EQ(app_.count(), 1u);  // same definitions: no event

  // The clock stays put here, so the change of language alone makes the list stale.
  home_.set_env("LANGUAGE", "de_DE");
  sync.sweep();
  EXPECT_EQ(schema_requests(), 3u);
  EXPECT_NE(languages_.at(2).find("language=german"), std::string::npos);
  EXPECT_EQ(load_achievement_list(data(), "portal")->lang, "german");
}

TEST_F(SyncTest, ChosenListIsFetchedForTheChosenAppWithoutRecognition) {
  // This path lies outside the Steam library, so recognising the game would take a store search;
  // the last check shows that none was made.
  fs::path other = home_.root() / "Other" / "game.exe";
  testing::write_file(other, "MZ");
  add_game("other", other);
  ASSERT_TRUE(choose_achievement_list(data(), "other", 400));
  make_sync().sweep();

  auto kept = load_achievement_list(data(), "other");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->steam, 400u);
  EXPECT_TRUE(kept->chosen);
  EXPECT_EQ(kept->items.size(), 2u);
  for (const Received& r : server_.requests()) EXPECT_NE(r.path, "/api/storesearch/");
}

TEST_F(SyncTest, UnrecognisedGameGetsAnEmptyListWithoutDefinitions) {
  fs::path other = home_.root() / "Other" / "x.exe";
  testing::write_file(other, "MZ");
  add_game("x", other);
  // A route of its own takes the place of the 404, so the search succeeds and finds nothing, which
  // is different from a failed search.
  server_.on("/api/storesearch/", Reply::json(R"({"items": []})"));
  auto sync = make_sync();
  sync.sweep();

  auto kept = load_achievement_list(data(), "x");
  ASSERT_TRUE(kept);
  // Zero stands for a game that was not recognised. The empty list is stored all the same, since
  // its time is what holds off another search, and it is announced like any new list.
  EXPECT_EQ(kept->steam, 0u);
  EXPECT_TRUE(kept->items.empty());
  EXPECT_EQ(schema_requests(), 0u);
  EXPECT_EQ(app_.count(), 1u);

  std::size_t before = server_.request_count();
  sync.sweep();  // not recognised again before the list goes stale
  EXPECT_EQ(server_.request_count(), before);
}

TEST_F(SyncTest, GamesLeftAloneForTheSweep) {
  add_game("mine", exe_);
  // The game would be recognised as app 400 by its path, yet a catalogue in this form, a bare
  // array, must come through byte for byte and cost no request.
  const std::string catalogue = R"([{"id": 1, "name": "A"}])";
  testing::write_file(data() / "zelk-library" / "achievements" / "mine.json", catalogue);
  add_game("gone", home_.root() / "missing.exe");
  make_sync().sweep();

  EXPECT_EQ(testing::read_file(data() / "zelk-library" / "achievements" / "mine.json"), catalogue);
  EXPECT_FALSE(fs::exists(data() / "zelk-library" / "achievements" / "gone.json"));
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_TRUE(app_.events.empty());
}

TEST_F(SyncTest, FailedFetchStoresNothing) {
  // Replaces the reply from SetUp. No file may appear, not even an empty list, because that would
  // pass for an unrecognised game and put off the next try.
  server_.on(schema_path, Reply::status_only(503));
  add_game("portal", exe_);
  make_sync().sweep();
  EXPECT_FALSE(fs::exists(data() / "zelk-library" / "achievements" / "portal.json"));
  EXPECT_TRUE(app_.events.empty());
}

TEST_F(SyncTest, ChoiceMadeDuringTheFetchWins) {
  add_game("portal", exe_);
  // The choice of 620 is saved while the server is still answering for 400, so the sweep has to
  // look at the stored list again before saving. The late reply is dropped: the items stay empty
  // and no event goes out.
  on_schema_ = [this] { ASSERT_TRUE(choose_achievement_list(data(), "portal", 620)); };
  make_sync().sweep();

  auto kept = load_achievement_list(data(), "portal");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->steam, 620u);
  EXPECT_TRUE(kept->chosen);
  EXPECT_TRUE(kept->items.empty());
  EXPECT_TRUE(app_.events.empty());
}

TEST_F(SyncTest, GameRemovedWhileItsIconsDownloadLosesItsList) {
  add_game("portal", exe_);
  // The library is emptied when second.png is requested, in the middle of the downloads. The sweep
  // must notice and leave neither the list nor the icon folder behind.
  on_icon_ = [this] { ASSERT_TRUE(library::save_library(data(), {})); };
  make_sync().sweep();

  EXPECT_FALSE(fs::exists(data() / "zelk-library" / "achievements" / "portal.json"));
  EXPECT_FALSE(fs::exists(data() / "achievements" / "icons" / "portal"));
}

TEST_F(SyncTest, StaleByAgeSaturatesAndAnOldClockNeverAges) {
  Kept kept{400, true, false, "french", 5, "/x.exe", {}};
  // Stored at 5, the list turns stale at 5 + 604800 = 604805, and not one second earlier.
  EXPECT_FALSE(is_stale(kept, "french", "/x.exe", 604804));
  EXPECT_TRUE(is_stale(kept, "french", "/x.exe", 604805));
  // The age is only 5 seconds here, so the language decides, and on the next line the path, which
  // is compared with case.
  EXPECT_TRUE(is_stale(kept, "english", "/x.exe", 10));
  EXPECT_TRUE(is_stale(kept, "french", "/X.exe", 10));
  // Adding a week would wrap round to a small number and make the list stale at once; the sum
  // stops at UINT64_MAX instead, so only that last second counts as stale.
  kept.at = UINT64_MAX - 10;
  EXPECT_FALSE(is_stale(kept, "french", "/x.exe", UINT64_MAX - 1));
  EXPECT_TRUE(is_stale(kept, "french", "/x.exe", UINT64_MAX));
  kept.at = 0;
  EXPECT_FALSE(is_stale(kept, "french", "/x.exe", 0));
}

// The loop as the thread runs it: a sweep at start, then one more per burst of
// wake-ups, each announced change one event.
TEST_F(SyncTest, WakeUpsDuringASweepGiveOneMoreSweep) {
  add_game("portal", exe_);
  auto* app = new RecordingApp;  // the loop outlives the test
  auto* clock = new FakeClock;
  std::atomic<int> sweeps{0};
  std::atomic<bool> hold{false};
  server_.on(schema_path, [&](const Received&) {
    // Counted before the hold, so a count of 2 means that the second fetch is under way and
    // blocked.
    ++sweeps;
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The count goes into the reply, so each fetch brings changed definitions and therefore an
    // event.
    return Reply::json(schema_reply(std::to_string(sweeps.load())));
  });
  // The folder and the config are copied into the thread because the fixture goes away before the
  // loop does.
  auto thread = spawn_named("zelk-steam", [app, clock, folder = data(), config = config_] {
    run_definitions_sync(*app, folder, *clock, config);
  });
  ASSERT_TRUE(thread);
  thread->detach();
  auto wait_for = [](auto done) {
    // Polls for at most 200 × 25 ms = 5 seconds.
    for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return done();
  };
  ASSERT_TRUE(wait_for([&] { return app->count() == 1; }));

  // A choice re-fetches; three wake-ups while that sweep runs give one sweep more.
  hold = true;
  // The choice resets the stored list, which makes the next sweep fetch although no time has
  // passed. The hold is already set, so that sweep stops inside the handler.
  ASSERT_TRUE(choose_achievement_list(data(), "portal", 400));
  wake_steam_thread();
  ASSERT_TRUE(wait_for([&] { return sweeps == 2; }));
  clock->now += 604800;  // so that the next sweep fetches again
  wake_steam_thread();
  wake_steam_thread();
  wake_steam_thread();
  hold = false;
  // A third event needs a third fetch, so the list of the held sweep must carry a time from before
  // the clock was moved.
  ASSERT_TRUE(wait_for([&] { return app->count() == 3; }));
  // Leaves time for a surplus sweep to show itself before the counts are checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(sweeps.load(), 3);
  EXPECT_EQ(app->count(), 3u);
}

}  // namespace
}  // namespace zelk::steam
