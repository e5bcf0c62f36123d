#include "platform/browser.hpp"

#include <gio/gio.h>

namespace zelk::platform {

Status open_uri_in_browser(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string text = error && error->message ? error->message : "no handler";
  if (error) g_error_free(error);
  return fail(text);
}

}  // namespace zelk::platform
