/*
 * Asks GIO to open the address and turns its GError into a failed Status, releasing both the
 * launch context and the error.
 */
#include "platform/browser.hpp"

#include <gio/gio.h>

#include "platform/engine_memory.hpp"

namespace zelk::platform {

Status open_uri_in_browser(const std::string& uri) {
  GError* error = nullptr;
  GAppLaunchContext* context = program_launch_context();
  const gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
  g_object_unref(context);
  if (ok) return {};
  // GIO's message is copied before the error that owns it is freed.
  std::string text = error && error->message ? error->message : "no handler";
  if (error) g_error_free(error);
  return fail(text);
}

}  // namespace zelk::platform
