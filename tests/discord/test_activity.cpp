// The activity request's text, and its one retry against a scripted client.
#include <gtest/gtest.h>

#include "discord/activity.hpp"
#include "discord/frames.hpp"
#include "support/fake_discord.hpp"
#include "support/temp_home.hpp"

namespace zelk::discord {
namespace {

using namespace std::chrono_literals;

// Compares the whole text, so member order matters as well as content. The nonce is the time and
// the process id joined by a dash, as in 5-42, and a null activity carries no status member even
// with the flag on.
TEST(DiscordActivityFrame, MembersInKeyOrder) {
  struct Case {
    std::optional<DiscordActivity> activity;
    bool display_type;
    std::uint64_t now;
    const char* expected;
  };
  const Case cases[] = {
      {DiscordActivity{"Jeu", 100}, true, 1700000000,
       R"({"args":{"activity":{"details":"Jeu","status_display_type":2,"timestamps":{"start":100},"type":0},"pid":42},"cmd":"SET_ACTIVITY","nonce":"1700000000-42"})"},
      {DiscordActivity{"Jeu", 100}, false, 5,
       R"({"args":{"activity":{"details":"Jeu","timestamps":{"start":100},"type":0},"pid":42},"cmd":"SET_ACTIVITY","nonce":"5-42"})"},
      {std::nullopt, true, 0, R"({"args":{"activity":null,"pid":42},"cmd":"SET_ACTIVITY","nonce":"0-42"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(write_json(build_activity_frame(c.activity, c.display_type, c.now, 42)), c.expected);
}

class SetActivity : public ::testing::Test {
 protected:
  // A connection that has passed the handshake with the scripted client.
  DiscordConnection connect(testing::DiscordScript script) {
    // emplace destroys an earlier client before it builds the new one, so a test can connect
    // repeatedly on the same socket path.
    peer_.emplace(home_.root() / "discord-ipc-0", std::move(script));
    auto socket = platform::connect_local_socket(home_.root() / "discord-ipc-0", 2000ms);
    // EXPECT is used because ASSERT returns without a value, which a function returning a
    // connection cannot do.
    EXPECT_TRUE(socket);
    DiscordConnection c;
    c.pipe = std::move(*socket);
    EXPECT_TRUE(write_frame(c.pipe, handshake_opcode, Json{{"client_id", "1"}, {"v", 1}}));
    // Takes the handshake's answer off the socket, so that the next read in set_activity gets the
    // answer to the activity.
    EXPECT_TRUE(read_frame(c.pipe));
    return c;
  }
  // Declared before peer_ so that it is destroyed after it, and the folder outlives the client
  // whose socket lies in it.
  testing::TempHome home_;
  std::optional<testing::FakeDiscord> peer_;
};

// The first call sends two requests, one with the member and one without. The second ERROR still
// counts as success, and the flag stays off on the connection, so the later call sends only one:
// three in all.
TEST_F(SetActivity, ARefusedStatusMemberIsDroppedOnceForTheConnection) {
  auto c = connect(testing::DiscordScript::answering({R"({"evt":"ERROR"})", R"({"evt":"ERROR"})"}));
  EXPECT_TRUE(set_activity(c, DiscordActivity{"Jeu", 100}));
  EXPECT_FALSE(c.send_display_type);
  EXPECT_TRUE(set_activity(c, DiscordActivity{"Jeu", 200}));
  auto requests = peer_->requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[0].find("status_display_type"), std::string::npos);
  EXPECT_EQ(requests[1].find("status_display_type"), std::string::npos);
  EXPECT_EQ(requests[2].find("status_display_type"), std::string::npos);
}

TEST_F(SetActivity, AnswersOtherThanErrorCountAsAccepted) {
  // Only an object whose evt is exactly ERROR triggers the retry. Lower case, text that is not
  // JSON and a bare array all pass, and the flag stays on.
  for (const char* answer : {R"({"evt":null})", "not json", R"({"evt":"error"})", "[1]"}) {
    auto c = connect(testing::DiscordScript::answering({answer}));
    EXPECT_TRUE(set_activity(c, DiscordActivity{"Jeu", 1})) << answer;
    EXPECT_TRUE(c.send_display_type) << answer;
    EXPECT_EQ(peer_->requests().size(), 1u) << answer;
  }
}

TEST_F(SetActivity, AnErrorWithTheMemberAlreadyDroppedIsNotRepeated) {
  auto c = connect(testing::DiscordScript::answering({R"({"evt":"ERROR"})"}));
  // With the member already off there is nothing left to drop, so an ERROR ends the call after one
  // request.
  c.send_display_type = false;
  EXPECT_TRUE(set_activity(c, std::nullopt));
  EXPECT_EQ(peer_->requests().size(), 1u);
}

TEST_F(SetActivity, AClientGoneBeforeItAnswersIsAFailure) {
  auto c = connect({});
  // The connection was made and shaken hands on first, so the failure comes from the activity
  // exchange and not from connecting.
  peer_->quit();
  peer_.reset();
  EXPECT_FALSE(set_activity(c, DiscordActivity{"Jeu", 1}));
}

}  // namespace
}  // namespace zelk::discord
