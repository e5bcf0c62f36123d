// The presence passes against scripted clients in a private socket folder, with a
// clock the test moves.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "base/process_state.hpp"
#include "discord/presence.hpp"
#include "library/commands.hpp"
#include "library/library_file.hpp"
#include "library/session.hpp"
#include "support/fake_discord.hpp"
#include "support/temp_home.hpp"

namespace zelk::discord {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Time stands still until a test moves mono, so retry waits of many seconds are checked without
// sleeping. The wall clock and the day are fixed.
class StepClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point mono{std::chrono::hours(1000)};
  std::chrono::steady_clock::time_point monotonic() override { return mono; }
  std::uint64_t unix_seconds() override { return 1'700'000'000; }
  std::int64_t local_day() override { return 0; }
};

// Each test writes the settings file, starts scripted clients on sockets in a temporary home, and
// then calls pass by hand where the program would do so from a thread. The outcome is read from
// the status text and from the frames the clients recorded.
class Presence : public ::testing::Test {
 protected:
  // The status and the current session belong to the process and not to the fixture, so both are
  // reset to keep one test from leaking into the next.
  Presence() { set_discord_status("off"); }
  ~Presence() override {
    std::lock_guard lock(library::current_session().mutex);
    library::current_session().record.reset();
  }

  void settings(bool on, const std::string& app) {
    // Rewriting the file is enough to change settings midway, as the next pass picks it up. The id
    // goes through write_json, which escapes it, so even an odd id leaves the file valid.
    testing::write_file(
        home.data_folder() / "zelk-launcher.json",
        std::string(R"({"discord":)") + (on ? "true" : "false") + R"(,"discord_app":)" + write_json(Json(app)) + "}");
  }
  fs::path sockets() const { return home.root() / "run"; }
  fs::path socket(int index) const { return sockets() / ("discord-ipc-" + std::to_string(index)); }
  testing::FakeDiscord& client(const fs::path& path, testing::DiscordScript script = {}) {
    // Clients are held by pointer, so a returned reference stays good when the vector grows.
    return *peers.emplace_back(std::make_unique<testing::FakeDiscord>(path, std::move(script)));
  }
  DiscordPresence& presence() {
    if (!presence_)
      presence_.emplace(PresencePorts{home.data_folder(), sockets(), &clock, [this] { return playing; }, 300ms});
    return *presence_;
  }
  void pass_and_wait() {
    presence().pass();
    // The client records what it read on its own thread.
    std::this_thread::sleep_for(20ms);
  }

  testing::TempHome home;
  StepClock clock;
  std::optional<DiscordActivity> playing;
  std::vector<std::unique_ptr<testing::FakeDiscord>> peers;
  // Declared last and so destroyed first, because it holds a pointer to clock and a callback that
  // reads playing.
  std::optional<DiscordPresence> presence_;
};

TEST_F(Presence, OffComesFirstWhateverTheId) {
  // The id is invalid too, but off wins over no_id.
  settings(false, "not digits");
  presence().pass();
  EXPECT_EQ(discord_status_text(), "off");
}

TEST_F(Presence, AnIdThatIsNotAllAsciiDigitsIsNoId) {
  // Blank ids, signs, letters and an inner space all fail. The last id is two Arabic-Indic digits,
  // which are digits in Unicode but not in ASCII.
  for (const char* id : {"", "   ", "12a4", "+12", "-1", "1 2", "\xd9\xa1\xd9\xa2"}) {
    settings(true, id);
    presence().pass();
    EXPECT_EQ(discord_status_text(), "no_id") << id;
  }
}

TEST_F(Presence, TheTrimmedIdIsSentInTheHandshake) {
  auto& discord = client(socket(0));
  // Thirty digits are more than a 64-bit integer can hold, so the id has to travel as text and
  // never as a number.
  settings(true, "  123456789012345678901234567890 \t");
  pass_and_wait();
  EXPECT_EQ(discord_status_text(), "ready");
  ASSERT_FALSE(discord.frames().empty());
  EXPECT_EQ(discord.frames()[0].opcode, 0u);
  EXPECT_EQ(discord.frames()[0].payload, R"({"client_id":"123456789012345678901234567890","v":1})");
}

TEST_F(Presence, NoClientIsNoDiscordAndTheNextTryComesFifteenSecondsLater) {
  settings(true, "42");
  presence().pass();
  EXPECT_EQ(discord_status_text(), "no_discord");
  auto& discord = client(socket(5));
  // 14 seconds after the failed try is too early and the client sees no connection; the 15th
  // second is the first at which a pass tries again.
  clock.mono += 14s;
  presence().pass();
  EXPECT_EQ(discord.connections(), 0);
  clock.mono += 1s;
  pass_and_wait();
  EXPECT_EQ(discord_status_text(), "ready");
  EXPECT_EQ(discord.connections(), 1);
}

// A client that answers the handshake with something other than readiness ends the search, so the
// good one on socket 1 is never tried. After 59 seconds the refusal still holds, well past the
// 15-second wait that follows no_discord.
TEST_F(Presence, ARefusalStopsTheAttemptAndWaitsAMinute) {
  client(socket(0), testing::DiscordScript::handshake_answer(R"({"evt":"NOPE"})"));
  auto& later = client(socket(1));
  settings(true, "42");
  pass_and_wait();
  EXPECT_EQ(discord_status_text(), "refused");
  EXPECT_EQ(later.connections(), 0);
  clock.mono += 59s;
  presence().pass();
  EXPECT_EQ(later.connections(), 0);
  EXPECT_EQ(discord_status_text(), "refused");
}

TEST_F(Presence, BrokenClientsAreSkippedForTheNextSocket) {
  // Each of these on socket 0 fails the handshake's read; socket 0's sub-folders
  // and socket 1 come next.
  const testing::DiscordScript broken[] = {
      testing::DiscordScript::raw(std::string("\x01\0\0\0\x05", 5)),
      testing::DiscordScript::raw(std::string("\x01\0\0\0\x01\x00\x10\x00", 8)),  // 1,048,577 bytes announced
      testing::DiscordScript::silent_client(),
  };
  for (const auto& script : broken) {
    // The old clients go first, so that their socket paths are free for this round.
    peers.clear();
    // A fresh presence carries over neither a connection nor a retry wait, which matters because
    // the clock does not move between rounds.
    presence_.reset();
    client(socket(0), script);
    auto& good = client(sockets() / "snap.discord" / "discord-ipc-1");
    settings(true, "42");
    pass_and_wait();
    EXPECT_EQ(discord_status_text(), "ready");
    EXPECT_EQ(good.connections(), 1);
  }
}

TEST_F(Presence, AHandshakeAnswerThatIsNotJsonIsARefusal) {
  // The frame itself is whole and only its payload fails to parse, so this counts as an answer. A
  // broken or missing frame would send the search on to the next socket instead.
  client(socket(0), testing::DiscordScript::handshake_answer("hello"));
  settings(true, "42");
  pass_and_wait();
  EXPECT_EQ(discord_status_text(), "refused");
}

TEST_F(Presence, FlatpakSocketOnAHigherIndexIsFound) {
  // Found in a sub-folder and at index 3, with nothing listening on the lower ones.
  auto& discord = client(sockets() / "app" / "com.discordapp.Discord" / "discord-ipc-3");
  settings(true, "42");
  pass_and_wait();
  EXPECT_EQ(discord_status_text(), "ready");
  EXPECT_EQ(discord.connections(), 1);
}

// A request goes out only when the activity changes: none for a repeated pass, one for a new start
// time with the same title, and one with a null activity at the end, three in all.
TEST_F(Presence, AGameIsShownThenClearedWhenItEnds) {
  auto& discord = client(socket(0));
  settings(true, "42");
  pass_and_wait();
  playing = DiscordActivity{"Le Jeu", 1234};
  pass_and_wait();
  EXPECT_EQ(discord_status_text(), "showing");
  pass_and_wait();  // unchanged: nothing sent
  ASSERT_EQ(discord.requests().size(), 1u);
  EXPECT_NE(discord.requests()[0].find(R"("details":"Le Jeu")"), std::string::npos);
  EXPECT_NE(discord.requests()[0].find(R"("start":1234)"), std::string::npos);
  playing = DiscordActivity{"Le Jeu", 1300};  // started again
  pass_and_wait();
  ASSERT_EQ(discord.requests().size(), 2u);
  playing.reset();
  pass_and_wait();
  EXPECT_EQ(discord_status_text(), "ready");
  ASSERT_EQ(discord.requests().size(), 3u);
  EXPECT_NE(discord.requests()[2].find(R"("activity":null)"), std::string::npos);
}

TEST_F(Presence, ErrorToTheFirstActivityIsRetriedWithoutTheStatusMember) {
  // The first pass uses up both answers: ERROR to the request with the member, then acceptance of
  // the one without. The third request, from the later game, leaves the member out from the start.
  auto& discord = client(socket(0), testing::DiscordScript::answering({R"({"evt":"ERROR"})", R"({"evt":null})"}));
  settings(true, "42");
  playing = DiscordActivity{"Jeu", 1};
  pass_and_wait();
  EXPECT_EQ(discord_status_text(), "showing");
  playing = DiscordActivity{"Jeu", 2};
  pass_and_wait();
  auto requests = discord.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].find("status_display_type"), std::string::npos);
  EXPECT_EQ(requests[2].find("status_display_type"), std::string::npos);
}

TEST_F(Presence, ANewIdClearsTheOldConnectionAndHandshakesInTheSamePass) {
  auto& discord = client(socket(0));
  settings(true, "42");
  playing = DiscordActivity{"Jeu", 1};
  pass_and_wait();
  settings(true, "43");
  pass_and_wait();
  EXPECT_EQ(discord.connections(), 2);
  auto frames = discord.frames();
  // The order is handshake, activity, null activity, handshake with the new id, activity again.
  // Index 2 shows the old id's display being cleared before index 3 opens the new connection.
  ASSERT_GE(frames.size(), 5u);
  EXPECT_NE(frames[2].payload.find(R"("activity":null)"), std::string::npos);
  EXPECT_EQ(frames[3].payload, R"({"client_id":"43","v":1})");
  EXPECT_EQ(discord_status_text(), "showing");
}

TEST_F(Presence, TurningPresenceOffClearsAndCloses) {
  auto& discord = client(socket(0));
  settings(true, "42");
  playing = DiscordActivity{"Jeu", 1};
  pass_and_wait();
  settings(false, "42");
  pass_and_wait();
  EXPECT_EQ(discord_status_text(), "off");
  EXPECT_FALSE(presence().connected());
  auto requests = discord.requests();
  // The game is still running, so the null activity comes from the switch in the settings and is
  // sent before the connection closes.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].find(R"("activity":null)"), std::string::npos);
}

TEST_F(Presence, AClientThatQuitsIsNoticedAtTheNextSend) {
  auto& discord = client(socket(0));
  settings(true, "42");
  playing = DiscordActivity{"Jeu", 1};
  pass_and_wait();
  discord.quit();
  std::this_thread::sleep_for(100ms);
  presence().pass();
  // Still showing, because the activity is unchanged and nothing is sent that could fail. Only the
  // clearing request below meets the dead socket.
  EXPECT_EQ(discord_status_text(), "showing");
  playing.reset();
  presence().pass();
  EXPECT_EQ(discord_status_text(), "no_discord");
  EXPECT_FALSE(presence().connected());
}

TEST_F(Presence, ASocketOfAnotherUserIsNotTalkedTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's socket needs root";
  fs::create_directories(sockets());
  // The other user must be able to reach the folder and create a socket in it.
  fs::permissions(home.root(), fs::perms::all);
  fs::permissions(sockets(), fs::perms::all);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    // The group is changed first, since a process that has given up root may no longer change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(1);
    testing::FakeDiscord other(socket(0), {});
    (void)!::write(ready[1], "x", 1);
    ::sleep(3);
    // Leaves without running destructors or exit handlers, which in this forked copy belong to the
    // parent's test run.
    _exit(0);
  }
  char c;
  // Waits until the child's client has been set up. Without this, no_discord could simply mean
  // that no socket existed yet.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  settings(true, "42");
  presence().pass();
  EXPECT_EQ(discord_status_text(), "no_discord");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST_F(Presence, AGameStartedFromTheLibraryIsShownUntilItsProcessEnds) {
  fs::path exe = home.root() / "Jeu" / "jeu.sh";
  // The script runs for 0.6 seconds, long enough to be seen as running and short enough to wait
  // for.
  testing::write_file(exe, "#!/bin/sh\nsleep 0.6\n");
  fs::permissions(exe, fs::perms::owner_all);
  ASSERT_TRUE(library::save_library(home.data_folder(), {library::Game{"jeu", "Le Jeu", exe.string(), "", 1, 0}}));
  auto& discord = client(socket(0));
  settings(true, "42");
  // The real session record, as the thread reads it.
  presence_.emplace(PresencePorts{home.data_folder(), sockets(), &clock, {}, 300ms});
  pass_and_wait();
  ASSERT_TRUE(library::start_game("jeu"));
  pass_and_wait();
  EXPECT_EQ(discord_status_text(), "showing");
  ASSERT_EQ(discord.requests().size(), 1u);
  EXPECT_NE(discord.requests()[0].find(R"("details":"Le Jeu")"), std::string::npos);
  // Polls for at most 100 times 50 ms, about five seconds, because the moment the process ends is
  // not known in advance.
  for (int i = 0; i < 100 && discord_status_text() == "showing"; ++i) {
    std::this_thread::sleep_for(50ms);
    presence().pass();
  }
  EXPECT_EQ(discord_status_text(), "ready");
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(discord.requests().size(), 2u);
  EXPECT_NE(discord.requests()[1].find(R"("activity":null)"), std::string::npos);
  // The mutex guards the record, which must be gone once the ended game has been noticed.
  std::lock_guard lock(library::current_session().mutex);
  EXPECT_FALSE(library::current_session().record);
}

}  // namespace
}  // namespace zelk::discord
