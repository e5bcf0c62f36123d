// A token kept in a locked keyring (gnome-keyring on a private D-Bus session):
// reading it asks the keyring for no unlock (which would raise the password dialog
// and hold the reader until the user answers), the member reads as not signed in,
// and the presence pass sends nothing and tries again later.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "account/commands.hpp"
#include "account/presence.hpp"
#include "account/token.hpp"
#include "keyring_session.hpp"
#include "platform/token_schema_linux.hpp"
#include "platform/token_store.hpp"
#include "support/account_server.hpp"

namespace zelk::account {
namespace {

using namespace std::chrono_literals;
using testing::AccountServer;

// Every call on the bus that would unlock something or run a keyring prompt, seen
// through a monitor connection of its own. A marker call made after the reads
// shows when all that came before it has been seen.
class UnlockWatch {
 public:
  UnlockWatch() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) return;
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection_) return;
    filter_ = g_dbus_connection_add_filter(connection_, &UnlockWatch::seen, this, nullptr);
    const char* rules[] = {"type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'",
                           "type='method_call',interface='org.freedesktop.Secret.Prompt'",
                           "type='method_call',interface='org.freedesktop.DBus',member='GetId'", nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
        "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) {
      g_variant_unref(reply);
      ready_ = true;
    }
  }
  ~UnlockWatch() {
    if (!connection_) return;
    g_dbus_connection_remove_filter(connection_, filter_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  bool ready() const { return ready_; }

  // The unlock calls made so far, once the marker sent after them came through.
  std::optional<int> unlock_calls() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return std::nullopt;
    GVariant* id =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    if (id) g_variant_unref(id);
    for (int i = 0; i < 1000 && markers_.load() == 0; ++i) std::this_thread::sleep_for(10ms);
    if (markers_.load() == 0) return std::nullopt;
    return unlocks_.load();
  }

 private:
  static GDBusMessage* seen(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer self_ptr) {
    auto* self = static_cast<UnlockWatch*>(self_ptr);
    if (!incoming) return message;
    // The answer to our own BecomeMonitor goes on; every copy the monitor gets
    // is only counted, since a monitor must never answer.
    const char* to = g_dbus_message_get_destination(message);
    const char* me = g_dbus_connection_get_unique_name(connection);
    if (!self->ready_ && to && me && g_str_equal(to, me)) return message;
    if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      const char* member = g_dbus_message_get_member(message);
      if (member && g_str_equal(member, "GetId")) ++self->markers_;
      else ++self->unlocks_;
    }
    g_object_unref(message);
    return nullptr;
  }

  GDBusConnection* connection_ = nullptr;
  guint filter_ = 0;
  std::atomic<bool> ready_{false};
  std::atomic<int> unlocks_{0};
  std::atomic<int> markers_{0};
};

// The items of our schema for the target, and whether each is locked, asking
// nothing of the keyring's user either.
std::vector<bool> entry_locks(const std::string& target) {
  std::vector<bool> out;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  if (!service) return out;
  const SecretSchema& schema = *platform::token_schema();
  GHashTable* attributes = secret_attributes_build(&schema, "target", target.c_str(), nullptr);
  GList* items = secret_service_search_sync(service, &schema, attributes, SECRET_SEARCH_ALL, nullptr, nullptr);
  for (GList* at = items; at; at = at->next) out.push_back(secret_item_get_locked(static_cast<SecretItem*>(at->data)));
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  return out;
}

bool lock_default_collection() {
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  if (!service) return false;
  SecretCollection* login =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
  bool ok = false;
  if (login) {
    GList one{login, nullptr, nullptr};
    ok = secret_service_lock_sync(service, &one, nullptr, nullptr, nullptr) > 0;
    g_object_unref(login);
  }
  g_object_unref(service);
  return ok;
}

class LockedKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // Should an unlock dialog be asked for all the same, it must fail rather
    // than open on a display and wait for a password.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    if (!testing::private_keyring_problem().empty()) GTEST_SKIP() << testing::private_keyring_problem();
    config.base = server().base();
    config.tokens = &platform::desktop_keyring();
    // The keyring cannot be unlocked again without its dialog: one token, one
    // lock for the whole process, whatever the order of the tests.
    static const bool locked = [this] {
      return store_token(config, AccountServer::token()).has_value() && lock_default_collection();
    }();
    ASSERT_TRUE(locked);
    ASSERT_EQ(entry_locks(credential_target(config)), std::vector<bool>{true});
  }
  // One server for the process, as the entry is filed under its address.
  static AccountServer& server() {
    static auto* one = new AccountServer;
    return *one;
  }
  AccountConfig config;
};

TEST_F(LockedKeyring, ReadsAsNotSignedInWithoutAskingToUnlock) {
  UnlockWatch watch;
  ASSERT_TRUE(watch.ready());
  EXPECT_FALSE(platform::desktop_keyring().read(credential_target(config)));
  EXPECT_FALSE(read_token(config));
  EXPECT_FALSE(account_state(config).signed_in);
  EXPECT_TRUE(config.tokens->reachable());
  EXPECT_EQ(watch.unlock_calls(), 0);
  // The entry is still there, still locked, for when the user unlocks.
  EXPECT_EQ(entry_locks(credential_target(config)), std::vector<bool>{true});
}

TEST_F(LockedKeyring, PresencePassSendsNothingAndTriesAgainLater) {
  const std::size_t before = server().request_count();
  PresencePorts ports;
  ports.config = &config;
  ports.clock = &system_clock();
  AccountPresence presence(std::move(ports));
  UnlockWatch watch;
  ASSERT_TRUE(watch.ready());
  presence.pass();
  presence.pass();
  EXPECT_EQ(server().request_count(), before);
  EXPECT_FALSE(presence.show_game());
  EXPECT_EQ(watch.unlock_calls(), 0);
}

}  // namespace
}  // namespace zelk::account
