// The account commands: the action table, the pseudo rule, "save" with the
// shared games list, "sign_out", the state and the account page.
#include <gtest/gtest.h>

#include "account/commands.hpp"
#include "account/presence.hpp"
#include "account/requests.hpp"
#include "account/token.hpp"
#include "memory_tokens.hpp"
#include "platform/folders.hpp"
#include "support/account_server.hpp"
#include "support/temp_home.hpp"

namespace zelk::account {
namespace {

using testing::AccountServer;
using testing::MemoryTokens;
using testing::Reply;

// A signed-in client with its own server, home folder and token store. The opener captures `this`,
// so a Fixture must stay where it was built.
struct Fixture {
  Fixture() {
    config.base = server.base();
    config.tokens = &tokens;
    config.open_address = [this](const std::string& a) -> Status {
      opened.push_back(a);
      return {};
    };
    // The target depends on the server address, so config.base must be set before this line.
    tokens.entries[credential_target(config)] = AccountServer::token();
    // The wake flag is shared by the whole process; without the reset a save in one test would
    // show up in the next.
    presence_wake().store(false);
  }
  testing::TempHome home;
  AccountServer server;
  MemoryTokens tokens;
  AccountConfig config;
  std::vector<std::string> opened;
};

// Each row gives the method and path that one action must produce. The same pseudo is passed every
// time, and "me" and "friends" must leave it out of their path.
TEST(AccountAction, EachActionItsRequest) {
  struct Case {
    const char* action;
    const char* method;
    const char* path;
  };
  for (const Case& c : std::vector<Case>{{"me", "GET", "/api/moi"},
                                         {"ask", "POST", "/api/amis/Nox_2-b"},
                                         {"part", "DELETE", "/api/amis/Nox_2-b"},
                                         {"block", "POST", "/api/blocages/Nox_2-b"},
                                         {"friends", "GET", "/api/amis"},
                                         {"profile", "GET", "/api/profils/Nox_2-b"},
                                         {"unblock", "DELETE", "/api/blocages/Nox_2-b"}}) {
    SCOPED_TRACE(c.action);
    // A fresh server for each row keeps the count of requests at exactly one.
    Fixture f;
    // The keys are out of order at both levels, so the check below shows that nested objects are
    // sorted too.
    f.server.script(c.method, c.path, Reply::json(R"({"z":1,"a":{"d":2,"c":3}})"));
    auto r = account(f.config, c.action, std::string("Nox_2-b"), std::nullopt);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(write_json(*r), R"({"a":{"c":3,"d":2},"z":1})");  // handed on in key order
    auto seen = f.server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.method);
    EXPECT_EQ(seen[0].path, c.path);
    // A POST without data still carries the JSON text "null", while GET and DELETE have an empty
    // body.
    EXPECT_EQ(seen[0].body, std::string(c.method) == "POST" ? "null" : "");
  }
}

TEST(AccountAction, FriendsListsAsTheServerGaveThem) {
  Fixture f;
  auto r = account(f.config, "friends", std::nullopt, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(write_json(*r), R"({"friends":[{"pseudo":"Nox"}],"requests":[],"sent":[]})");
}

TEST(AccountAction, UnknownActionsAndBadPseudosSendNothing) {
  Fixture f;
  // Near misses in case, separator and trailing space: an action name must match exactly, and the
  // error repeats it as given.
  for (const char* name : {"Me", "sign-out", "SIGN_OUT", "", "friends "}) {
    auto r = account(f.config, name, std::nullopt, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::string("action inconnue : ") + name);
  }
  // Missing, empty, one character too long (21), and with characters outside the permitted set.
  // The text is the same one that a server reply of "no_member" gives, so the caller sees no
  // difference.
  for (const std::optional<std::string>& who :
       std::vector<std::optional<std::string>>{std::nullopt, std::string(""), std::string(21, 'a'), std::string("a b"),
                                               std::string("a.b"), std::string("é")}) {
    auto r = account(f.config, "ask", who, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Aucun membre ne porte ce pseudo.");
  }
  // Zero requests shows that both kinds of refusal happen before the network is used.
  EXPECT_EQ(f.server.request_count(), 0u);
  // Actions without a pseudo ignore a bad one.
  EXPECT_TRUE(account(f.config, "me", std::string("a b"), std::nullopt));
  // 20 characters is the longest pseudo accepted, the other side of the 21 above.
  EXPECT_TRUE(account(f.config, "ask", std::string(20, 'Z'), std::nullopt));
  EXPECT_EQ(f.server.requests().back().path, "/api/amis/" + std::string(20, 'Z'));
}

TEST(AccountAction, NoDataFolderNoRequest) {
  Fixture f;
  // All three variables must go, since any one left could still lead to a data folder.
  f.home.set_env("LOCALAPPDATA", std::nullopt);
  f.home.set_env("XDG_DATA_HOME", std::nullopt);
  f.home.set_env("HOME", std::nullopt);
  auto r = account(f.config, "me", std::nullopt, std::nullopt);
  ASSERT_FALSE(r);
  // The folder's own error is handed on word for word.
  EXPECT_EQ(r.error(), platform::data_folder().error());
  EXPECT_EQ(f.server.request_count(), 0u);
}

TEST(AccountAction, SignedOutAndServerErrorsAreHandedOn) {
  Fixture f;
  f.server.script("GET", "/api/profils/Nox", Reply::json(R"({"error":"no_member"})", 404));
  auto r = account(f.config, "profile", std::string("Nox"), std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Aucun membre ne porte ce pseudo.");
  // With the entry gone, the same client counts as signed out, and the text tells the member to
  // sign in again.
  f.tokens.entries.clear();
  r = account(f.config, "me", std::nullopt, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Tu as été déconnecté : connecte-toi de nouveau.");
}

// The games list follows only when "share" is an integer of 1 or more. 1.0 and "1" have the wrong
// type, and 9223372036854775808 is one above the largest signed 64-bit value; each of these still
// saves the profile but sends no games.
TEST(AccountSave, ShareDecidesWhetherTheGamesFollow) {
  struct Case {
    const char* data;  // nullptr: no data
    bool games;
  };
  for (const Case& c : std::vector<Case>{{nullptr, false},
                                         {R"({"share":0})", false},
                                         {R"({"share":-1})", false},
                                         {R"({"share":1.0})", false},
                                         {R"({"share":"1"})", false},
                                         {R"({"bio":"x"})", false},
                                         {R"({"share":9223372036854775808})", false},
                                         {R"({"share":1,"bio":"x"})", true},
                                         {R"({"share":2})", true}}) {
    SCOPED_TRACE(c.data ? c.data : "none");
    Fixture f;
    std::optional<Json> data;
    if (c.data) data = parse_json(c.data).value();
    // "save" takes no pseudo, so this one, which has spaces, must not cause a refusal.
    auto r = account(f.config, "save", std::string("who is ignored"), data);
    ASSERT_TRUE(r) << r.error();
    auto seen = f.server.requests();
    // The order matters as well as the count: the profile goes first, then the games.
    ASSERT_EQ(seen.size(), c.games ? 2u : 1u);
    EXPECT_EQ(seen[0].path, "/api/moi");
    // The data is sent whole, with sorted keys: share 1 and bio "x" arrive as
    // {"bio":"x","share":1}.
    EXPECT_EQ(seen[0].body, c.data ? write_json(sorted_json(*data)) : "null");
    if (c.games) {
      EXPECT_EQ(seen[1].path, "/api/jeux");
      // The temporary home holds no games, so the list is empty and the totals are zero.
      EXPECT_EQ(seen[1].body, R"({"games":[],"score":0,"seconds":0,"unlocked":0})");
    }
    // A successful save wakes the presence side whether or not games were sent.
    EXPECT_TRUE(presence_wake().load());
  }
}

// A save has two steps, and this test makes each fail in turn.
TEST(AccountSave, FailedGamesListIsTheReplyAndWakesNothing) {
  Fixture f;
  f.server.script("POST", "/api/jeux", Reply::json(R"({"error":"slow_down"})", 429));
  auto r = account(f.config, "save", std::nullopt, Json::parse(R"({"share":1})"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Trop d’essais d’affilée : réessaie plus tard.");
  // The profile had already been saved when the games were refused; the failure does not undo it.
  EXPECT_EQ(f.server.requests_to("/api/moi").size(), 1u);
  EXPECT_FALSE(presence_wake().load());

  // Now the first step fails, so the second must not run and the count for the games path stays at
  // 1.
  f.server.script("POST", "/api/moi", Reply::json("{}", 500));
  r = account(f.config, "save", std::nullopt, Json::parse(R"({"share":1})"));
  ASSERT_FALSE(r);
  EXPECT_EQ(f.server.requests_to("/api/jeux").size(), 1u);  // only the first attempt's
}

// Three cases in turn: the server answers, the server stalls, and no token is stored. Each must
// succeed with null.
TEST(AccountSignOut, TokenGoesWhateverTheServerSays) {
  Fixture f;
  // "?" would be refused as a pseudo elsewhere; signing out does not look at it.
  auto r = account(f.config, "sign_out", std::string("?"), std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(f.server.requests_to("/api/deconnexion").size(), 1u);
  EXPECT_FALSE(account_state(f.config).signed_in);
  EXPECT_EQ(write_json(serialize_account_state(account_state(f.config))), R"({"open":true,"signed_in":false})");

  // Unreachable server: still signed out, still null.
  f.tokens.entries[credential_target(f.config)] = AccountServer::token();
  // The server takes the request but holds back its headers, so only the client's time limit can
  // end the wait. It is cut to 200 ms to keep the test short.
  f.server.script("POST", "/api/deconnexion", Reply::stalled(Reply::Stall::before_headers));
  f.config.time_limit = std::chrono::milliseconds(200);
  r = account(f.config, "sign_out", std::nullopt, std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_FALSE(read_token(f.config));
  f.server.raw().stop();

  // No token: nothing sent, null.
  AccountServer quiet;
  f.config.base = quiet.base();
  r = account(f.config, "sign_out", std::nullopt, std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_EQ(quiet.request_count(), 0u);
  // The flag was cleared by the fixture, so this covers all three sign-outs: none of them wakes
  // presence.
  EXPECT_FALSE(presence_wake().load());
}

TEST(AccountState, FollowsTheStoredEntry) {
  Fixture f;
  EXPECT_EQ(write_json(serialize_account_state(account_state(f.config))), R"({"open":true,"signed_in":true})");
  // An entry that exists but does not have the form of a token counts as signed out.
  f.tokens.entries[credential_target(f.config)] = "short";
  EXPECT_FALSE(account_state(f.config).signed_in);
}

TEST(AccountSite, OpensTheAccountPage) {
  Fixture f;
  ASSERT_TRUE(account_site(f.config));
  EXPECT_EQ(f.opened, std::vector<std::string>{f.config.base + "/compte"});
  // The page is left to the browser; the program itself sends nothing.
  EXPECT_EQ(f.server.request_count(), 0u);
  // The opener's own error, "no", must be replaced by the text meant for the member.
  f.config.open_address = [](const std::string&) -> Status { return fail("no"); };
  auto r = account_site(f.config);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Le navigateur ne s’est pas ouvert.");
}

}  // namespace
}  // namespace zelk::account
