#include "platform/token_store.hpp"

#include <libsecret/secret.h>

namespace zelk::platform {
namespace {

const SecretSchema* token_schema() {
  // Our own schema, so the entry is found by its target alone and no other
  // program's entry is ever taken for ours.
  static const SecretSchema schema = {
      keyring_schema_name,
      SECRET_SCHEMA_NONE,
      {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

std::string error_text(GError* error) {
  std::string out = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return out;
}

class DesktopKeyring final : public TokenStore {
 public:
  std::optional<std::string> read(std::string_view target) override {
    const std::string t(target);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(token_schema(), nullptr, &error, "target", t.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!value) return std::nullopt;
    gsize size = 0;
    const gchar* bytes = secret_value_get(value, &size);
    std::string out(bytes ? bytes : "", bytes ? size : 0);
    secret_value_unref(value);
    return out;
  }

  Status write(std::string_view target, std::string_view secret) override {
    const std::string t(target);
    // The target reads well as the entry's label in a keyring manager.
    const std::string& label = t;
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    const gboolean ok = secret_password_store_binary_sync(token_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                          nullptr, &error, "target", t.c_str(), nullptr);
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
