// The token in a real desktop keyring (gnome-keyring on a private D-Bus session).
#include <gtest/gtest.h>

#include "account/commands.hpp"
#include "account/token.hpp"
#include "keyring_session.hpp"
#include "platform/token_store.hpp"
#include "support/account_server.hpp"

namespace zelk::account {
namespace {

using testing::AccountServer;
using testing::Reply;

// Runs each test against the real store with a loopback server, and skips when the private keyring
// could not start.
class Keyring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::private_keyring_problem().empty()) GTEST_SKIP() << testing::private_keyring_problem();
    config.base = server.base();
    config.tokens = &platform::desktop_keyring();
    // The keyring outlives a single test, so an entry left under this server's address must not be
    // seen here.
    delete_token(config);
  }
  void TearDown() override {
    // TearDown runs even after a skip in SetUp, when no store has been set yet.
    if (config.tokens) delete_token(config);
  }
  AccountServer server;
  AccountConfig config;
};

TEST_F(Keyring, ExchangedTokenIsStoredReadAndDeleted) {
  server.script("POST", "/api/jeton", Reply::json(R"({"token":")" + AccountServer::token() + R"("})"));
  ASSERT_TRUE(exchange_code(config, "c", "v"));
  EXPECT_EQ(read_token(config), AccountServer::token());
  // Read past the account code as well, to show that the keyring holds the bare token under the
  // expected target.
  EXPECT_EQ(platform::desktop_keyring().read(credential_target(config)), AccountServer::token());
  EXPECT_TRUE(account_state(config).signed_in);
  delete_token(config);
  EXPECT_FALSE(read_token(config));
  EXPECT_FALSE(platform::desktop_keyring().read(credential_target(config)));
  delete_token(config);  // nothing there: nothing happens
}

TEST_F(Keyring, MalformedEntriesReadAsNoTokenAndStay) {
  const std::string good = AccountServer::token();
  // A token has 43 characters. The first two texts are one too short and one too long; the rest
  // reach 43 bytes but contain a character outside the token alphabet, and the last is not even
  // valid UTF-8.
  for (const std::string& bad :
       {good.substr(0, 42), good + "A", good.substr(0, 42) + "+", good.substr(0, 42) + "/", good.substr(0, 42) + "=",
        good.substr(0, 42) + " ", good.substr(0, 41) + "\xc3\xa9", good.substr(0, 42) + "\xff"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(platform::desktop_keyring().write(credential_target(config), bad));
    EXPECT_FALSE(read_token(config));
    EXPECT_FALSE(account_state(config).signed_in);
    // Reading must leave the bad entry as it is; only a new sign-in or a deletion changes it.
    EXPECT_EQ(platform::desktop_keyring().read(credential_target(config)), bad);
  }
  // A new sign-in's token replaces the malformed entry.
  server.script("POST", "/api/jeton", Reply::json(R"({"token":")" + good + R"("})"));
  ASSERT_TRUE(exchange_code(config, "c", "v"));
  EXPECT_EQ(read_token(config), good);
}

TEST_F(Keyring, EachServerHasItsOwnEntry) {
  // The copy shares the same store and differs only in its address, so any separation comes from
  // the target name.
  AccountConfig other = config;
  other.base = "https://compte.example";
  delete_token(other);
  ASSERT_TRUE(store_token(config, AccountServer::token()));
  EXPECT_FALSE(read_token(other));
  const std::string second(43, 'z');
  ASSERT_TRUE(store_token(other, second));
  EXPECT_EQ(read_token(config), AccountServer::token());
  EXPECT_EQ(read_token(other), second);
  // TearDown clears only the entry of `config`, so this one is removed here; the next line shows
  // that the deletion spares the first server's token.
  delete_token(other);
  EXPECT_EQ(read_token(config), AccountServer::token());
}

}  // namespace
}  // namespace zelk::account
