// A D-Bus session on which no keyring runs and none can be started: nothing is
// read, and a sign-in fails before it opens the browser, so the one-time code the
// browser would bring back is not spent on a token that could not be kept.
#include <gtest/gtest.h>

#include "account/commands.hpp"
#include "account/sign_in.hpp"
#include "account/token.hpp"
#include "base/process_state.hpp"
#include "keyring_session.hpp"
#include "platform/token_store.hpp"
#include "support/account_server.hpp"

namespace zelk::account {
namespace {

using testing::AccountServer;
using testing::FollowingBrowser;

TEST(KeyringAbsent, SignInFailsBeforeTheBrowserIsOpened) {
  if (!testing::private_bus_without_keyring_problem().empty())
    GTEST_SKIP() << testing::private_bus_without_keyring_problem();
  AccountServer server;
  AccountConfig config;
  config.base = server.base();
  config.tokens = &platform::desktop_keyring();
  FollowingBrowser browser;
  int opened = 0;
  config.open_address = [&](const std::string& address) -> Status {
    ++opened;
    browser.open(address);
    return {};
  };

  EXPECT_FALSE(read_token(config));
  EXPECT_FALSE(account_state(config).signed_in);
  EXPECT_FALSE(config.tokens->reachable());

  const std::uint64_t generation = sign_in_generation();
  auto r = account_sign_in(config);
  ASSERT_FALSE(r);
  const std::string lead = keyring_unreachable_text;
  EXPECT_TRUE(r.error().starts_with(lead)) << r.error();
  EXPECT_GT(r.error().size(), lead.size()) << "the keyring's own cause follows";
  EXPECT_EQ(opened, 0);
  browser.join();
  EXPECT_TRUE(server.requests_to("/api/jeton").empty());
  // It still stopped any older sign-in.
  EXPECT_EQ(sign_in_generation(), generation + 1);
}

}  // namespace
}  // namespace zelk::account
