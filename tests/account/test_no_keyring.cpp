// With no keyring on the session bus: nothing is read and nothing is stored, and
// the text says the desktop keyring did not keep the sign-in.
#include <gtest/gtest.h>

#include <cstdlib>

#include "account/token.hpp"
#include "platform/token_store.hpp"

namespace zelk::account {
namespace {

TEST(NoKeyring, ReadsNothingAndStoringFails) {
  // A bus address where nothing listens, before libsecret first looks.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zelk-test-bus", 1);
  ::unsetenv("DISPLAY");
  AccountConfig config;
  config.base = "http://127.0.0.1:9";
  config.tokens = &platform::desktop_keyring();
  EXPECT_FALSE(read_token(config));
  auto stored = store_token(config, std::string(43, 'a'));
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with("Le trousseau du bureau n’a pas gardé la connexion : ")) << stored.error();
  EXPECT_GT(stored.error().size(), std::string("Le trousseau du bureau n’a pas gardé la connexion : ").size());
  delete_token(config);
}

}  // namespace
}  // namespace zelk::account
