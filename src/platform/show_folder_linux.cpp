#include "platform/show_folder.hpp"

#include <gio/gio.h>

#include <string>

#include "platform/engine_memory.hpp"

namespace zelk::platform {

Status show_folder(const std::filesystem::path& folder) {
  GFile* file = g_file_new_for_path(folder.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  GError* error = nullptr;
  // A handler started here is reaped by GIO (it is not our child to wait for).
  GAppLaunchContext* context = program_launch_context();
  const gboolean ok = g_app_info_launch_default_for_uri(uri, context, &error);
  g_object_unref(context);
  g_free(uri);
  if (ok) return {};
  std::string text = error && error->message ? error->message : "échec inconnu";
  if (error) g_error_free(error);
  return fail(std::move(text));
}

}  // namespace zelk::platform
