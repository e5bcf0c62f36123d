// The presence pass and its wait, on an injected clock: what each report says,
// the requests event, the shared games list and its spacing, and the wake flag.
#include <gtest/gtest.h>

#include "account/presence.hpp"
#include "account/token.hpp"
#include "memory_tokens.hpp"
#include "support/account_server.hpp"
#include "support/recording_app.hpp"

namespace zelk::account {
namespace {

using namespace std::chrono_literals;
using testing::AccountServer;
using testing::MemoryTokens;
using testing::Reply;

// One object plays both clock and sleeper, so a wait costs no real time: sleep_for moves now
// forward by the length asked for, and whoever reads monotonic() next sees that time as gone.
// Between sleeps, time stands still unless a test adds to now by hand.
class ManualClock final : public Clock, public Sleeper {
 public:
  std::chrono::steady_clock::time_point monotonic() override { return now; }
  std::uint64_t unix_seconds() override { return 0; }
  std::int64_t local_day() override { return 0; }
  void sleep_for(std::chrono::milliseconds d) override {
    now += d;
    ++sleeps;
    // The hook runs after now and sleeps are updated, so it sees a count that includes the sleep
    // in progress.
    if (on_sleep) on_sleep();
  }
  std::chrono::steady_clock::time_point now{};
  int sleeps = 0;
  std::function<void()> on_sleep;
};

// Starts out signed in, with a game tracked and a share ready to be built. The ports hold plain
// pointers into this object and lambdas that capture this, so a test can change tracked, share or
// the clock between two passes and the next pass sees it.
struct Fixture {
  Fixture() {
    config.base = server.base();
    config.tokens = &tokens;
    sign_in();
    PresencePorts ports;
    ports.config = &config;
    ports.app = &app;
    ports.clock = &clock;
    ports.tracked_game = [this] { return tracked; };
    ports.game_share = [this] {
      ++shares_built;
      return share;
    };
    presence.emplace(std::move(ports));
    // The wake flag belongs to the process, not to the fixture, so one left raised by an earlier
    // test would cut a wait short here.
    presence_wake().store(false);
  }
  // Writes to the store directly, under the key read_token looks up. That key depends on
  // config.base, so the base has to be set first.
  void sign_in() { tokens.entries[credential_target(config)] = AccountServer::token(); }
  // Tests that make several passes after one call count on this answer staying in force until
  // another script replaces it.
  void answer(const std::string& body) { server.script("POST", "/api/presence", Reply::json(body)); }
  // Collects the game named in each report received so far. A report whose "playing" is absent or
  // not a string makes get throw, which fails the test.
  std::vector<std::string> playing() {
    std::vector<std::string> out;
    for (auto& r : server.requests_to("/api/presence"))
      out.push_back(Json::parse(r.body)["playing"].get<std::string>());
    return out;
  }

  AccountServer server;
  MemoryTokens tokens;
  AccountConfig config;
  testing::RecordingApp app;
  ManualClock clock;
  std::optional<std::string> tracked = std::string("Hades");
  Json share = Json::parse(R"({"games":[],"score":5,"seconds":0,"unlocked":1})");
  int shares_built = 0;
  // Optional because the ports must be filled before it can be built. It is declared last so that
  // it is destroyed first, while the server, tokens and clock it points to are still alive.
  std::optional<AccountPresence> presence;
};

TEST(Presence, SignedOutSendsNothing) {
  Fixture f;
  f.tokens.entries.clear();
  f.presence->pass();
  EXPECT_EQ(f.server.request_count(), 0u);
}

TEST(Presence, ShowPlayingTurningTrueGivesASecondReportAtOnce) {
  Fixture f;
  f.answer(R"({"show_playing":true})");
  f.presence->pass();
  // One pass, two reports: the first is sent before the server has allowed the game to be shown,
  // so it names none. Its answer turns the flag on, and the same pass reports again with the name.
  EXPECT_EQ(f.playing(), (std::vector<std::string>{"", "Hades"}));
  EXPECT_TRUE(f.presence->show_game());
  f.presence->pass();
  EXPECT_EQ(f.playing().back(), "Hades");

  // No game running: the empty string.
  f.tracked.reset();
  f.presence->pass();
  EXPECT_EQ(f.playing().back(), "");
  // "show_playing" as a number is not true.
  f.tracked = "Hades";
  f.answer(R"({"show_playing":1})");
  f.presence->pass();
  // The answer to a report only shapes the reports after it, so the missing name is looked for one
  // pass later.
  EXPECT_FALSE(f.presence->show_game());
  f.presence->pass();
  EXPECT_EQ(f.playing().back(), "");
}

TEST(Presence, RequestsEventOnEveryChange) {
  Fixture f;
  // Seven answers, three events: 2 is new, the repeated 2 is not, and a missing count reads as 0,
  // which is a change. The values 2.0, -1 and "2" also read as 0 and stay silent, and the last
  // body holds the largest 64-bit unsigned value, which must come through whole.
  for (const char* body : {R"({"requests":2})", R"({"requests":2})", R"({})", R"({"requests":2.0})",
                           R"({"requests":-1})", R"({"requests":"2"})", R"({"requests":18446744073709551615})"}) {
    f.answer(body);
    f.presence->pass();
  }
  EXPECT_EQ(f.app.taken(), (std::vector<std::string>{"zelk-account@main:2", "zelk-account@main:0",
                                                     "zelk-account@main:18446744073709551615"}));
}

TEST(Presence, FailedReportChangesNothing) {
  Fixture f;
  f.answer(R"({"requests":3,"share":1,"show_playing":false})");
  f.presence->pass();
  ASSERT_EQ(f.presence->known_requests(), 3u);
  f.server.script("POST", "/api/presence", Reply::json(R"({"error":"slow_down"})", 429));
  // Moves past the ten-minute spacing, so that shares_built staying at 1 is due to the failed
  // report and not to the clock.
  f.clock.now += 601s;
  f.presence->pass();
  EXPECT_EQ(f.presence->known_requests(), 3u);
  EXPECT_EQ(f.shares_built, 1);
  EXPECT_EQ(f.app.taken().size(), 1u);
  // A 401 signs out: the next pass sends nothing.
  f.server.script("POST", "/api/presence", Reply::json(R"({"error":"signed_out"})", 401));
  f.presence->pass();
  const auto before = f.server.request_count();
  f.presence->pass();
  EXPECT_EQ(f.server.request_count(), before);
}

TEST(Presence, SharedGamesSentAtMostEveryTenMinutesWhenChanged) {
  Fixture f;
  f.answer(R"({"share":1})");
  f.presence->pass();
  EXPECT_EQ(f.shares_built, 1);
  ASSERT_EQ(f.server.requests_to("/api/jeux").size(), 1u);
  // The body must be the list exactly as write_json prints it.
  EXPECT_EQ(f.server.requests_to("/api/jeux")[0].body, write_json(f.share));

  f.clock.now += 60s;
  f.presence->pass();
  EXPECT_EQ(f.shares_built, 1);
  f.clock.now += 539s + 900ms;  // 599.9 s: not yet
  f.presence->pass();
  EXPECT_EQ(f.shares_built, 1);
  f.clock.now += 100ms;  // 600 s: built again, unchanged, not sent
  f.presence->pass();
  EXPECT_EQ(f.shares_built, 2);
  // shares_built counts the lists built, the requests to /api/jeux those sent. They part here
  // because the new list equals the one last sent.
  EXPECT_EQ(f.server.requests_to("/api/jeux").size(), 1u);
  f.clock.now += 600s;
  f.share["score"] = 10;
  f.presence->pass();
  EXPECT_EQ(f.shares_built, 3);
  EXPECT_EQ(f.server.requests_to("/api/jeux").size(), 2u);
}

// A new fixture for each body, so no flag or list carries over from the case before.
TEST(Presence, NoShareValuesNeverBuild) {
  for (const char* body : {R"({"share":0})", R"({"share":-1})", R"({"share":1.5})", R"({"share":"1"})", R"({})"}) {
    SCOPED_TRACE(body);
    Fixture f;
    f.answer(body);
    f.presence->pass();
    EXPECT_EQ(f.shares_built, 0);
    EXPECT_TRUE(f.server.requests_to("/api/jeux").empty());
  }
}

TEST(Presence, FailedShareIsRetriedAtTheNextPass) {
  Fixture f;
  f.answer(R"({"share":1})");
  f.server.script("POST", "/api/jeux", Reply::json("{}", 500));
  f.presence->pass();
  EXPECT_FALSE(f.presence->has_last_share());
  f.server.clear_script("POST", "/api/jeux");
  // 61 s is far inside the ten-minute spacing, so the second request shows that a failed send does
  // not start that spacing.
  f.clock.now += 61s;
  f.presence->pass();
  EXPECT_EQ(f.server.requests_to("/api/jeux").size(), 2u);
  EXPECT_TRUE(f.presence->has_last_share());
}

TEST(Presence, NewSignInSendsTheListAgainAndKeepsTheCount) {
  Fixture f;
  f.answer(R"({"share":1,"requests":1,"show_playing":true})");
  f.presence->pass();
  ASSERT_EQ(f.server.requests_to("/api/jeux").size(), 1u);
  f.tokens.entries.clear();
  f.presence->pass();
  EXPECT_FALSE(f.presence->show_game());
  EXPECT_EQ(f.presence->known_requests(), 1u);
  f.sign_in();
  f.presence->pass();
  // The clock has not moved since the first list, so this second one shows that signing out
  // dropped both the spacing and the memory of what was sent.
  EXPECT_EQ(f.server.requests_to("/api/jeux").size(), 2u);
  EXPECT_EQ(f.app.taken().size(), 1u);  // the count did not change
  EXPECT_EQ(f.playing().at(2), "");     // first report after the sign-in names no game
}

TEST(PresenceWait, SixtySecondsOrTheWakeFlag) {
  Fixture f;
  f.presence->wait(f.clock);
  EXPECT_EQ(f.clock.sleeps, 60);

  f.clock.sleeps = 0;
  // The flag goes up during the third sleep and the wait ends right after it, without a fourth.
  f.clock.on_sleep = [&] {
    if (f.clock.sleeps == 3) {
      presence_wake().store(true);
      presence_wake().store(true);  // twice before the thread looks: one wake-up
    }
  };
  f.presence->wait(f.clock);
  EXPECT_EQ(f.clock.sleeps, 3);
  // The wait lowers the flag itself. Left up, it would end the next wait early instead of letting
  // it run its 60 sleeps.
  EXPECT_FALSE(presence_wake().load());
  f.clock.sleeps = 0;
  f.clock.on_sleep = nullptr;
  f.presence->wait(f.clock);
  EXPECT_EQ(f.clock.sleeps, 60);
}

}  // namespace
}  // namespace zelk::account
