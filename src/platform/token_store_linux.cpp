#include "platform/token_store.hpp"

#include <libsecret/secret.h>

#include "platform/token_schema_linux.hpp"

namespace zelk::platform {

const SecretSchema* token_schema() {
  static const SecretSchema schema = {
      keyring_schema_name,
      SECRET_SCHEMA_NONE,
      {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

namespace {

std::string error_text(GError* error) {
  std::string out = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return out;
}

// The keyring's service with a session open, or why it cannot be had. Opening a
// session asks nothing of the user.
SecretService* open_service(std::string* why) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service && !error) return service;
  if (service) g_object_unref(service);
  const std::string text = error_text(error);
  if (why) *why = text;
  return nullptr;
}

class DesktopKeyring final : public TokenStore {
 public:
  std::optional<std::string> read(std::string_view target) override {
    SecretService* service = open_service(nullptr);
    if (!service) return std::nullopt;
    const std::string t(target);
    GHashTable* attributes = secret_attributes_build(token_schema(), "target", t.c_str(), nullptr);
    // No SECRET_SEARCH_UNLOCK: a locked collection would raise the keyring's
    // unlock dialog and hold the caller until the user answers it. A locked entry
    // reads as none; only a sign-in, which writes, may ask for the password.
    GError* error = nullptr;
    GList* items = secret_service_search_sync(
        service, token_schema(), attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    if (error) g_error_free(error);
    std::optional<std::string> out;
    for (GList* at = items; at && !out; at = at->next) {
      auto* item = static_cast<SecretItem*>(at->data);
      if (secret_item_get_locked(item)) continue;
      SecretValue* value = secret_item_get_secret(item);
      if (!value) continue;
      gsize size = 0;
      const gchar* bytes = secret_value_get(value, &size);
      out = std::string(bytes ? bytes : "", bytes ? size : 0);
      secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    return out;
  }

  Status reachable() override {
    std::string why;
    SecretService* service = open_service(&why);
    if (!service) return fail(why);
    g_object_unref(service);
    return {};
  }

  Status write(std::string_view target, std::string_view secret) override {
    const std::string t(target);
    // The target reads well as the entry's label in a keyring manager.
    const std::string& label = t;
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    const gboolean ok = secret_password_store_binary_sync(token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                          value, nullptr, &error, "target", t.c_str(), nullptr);
    secret_value_unref(value);
    if (ok && !error) return {};
    return fail(error_text(error));
  }

  void remove(std::string_view target) override {
    const std::string t(target);
    GError* error = nullptr;
    secret_password_clear_sync(token_schema(), nullptr, &error, "target", t.c_str(), nullptr);
    if (error) g_error_free(error);
  }
};

}  // namespace

TokenStore& desktop_keyring() {
  static auto* keyring = new DesktopKeyring;
  return *keyring;
}

}  // namespace zelk::platform
