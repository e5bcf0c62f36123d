// Loaded into the web process by bench/library_visits: on the view's message
// "collect" the page's engine makes a full collection at once and answers.
// An idle page makes one anywhere from seconds to many minutes later, so what
// the page keeps cannot be told at a fixed time.
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

// Exported by the engine for tests, without a public declaration.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef);

namespace {

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), "collect") != 0) return FALSE;
  // The frame's calls are deprecated for its script world's, which would not
  // give the engine's own context.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSSynchronousGarbageCollectForDebugging(context);
  webkit_user_message_send_reply(message, webkit_user_message_new("collected", nullptr));
  return TRUE;
}

void on_page(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page), nullptr);
}
