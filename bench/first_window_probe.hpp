#pragma once
// What both first-window programs share: a script that tells the program, through
// a message handler, when the page has painted the element it waits for.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <webkit2/webkit2.h>

namespace zelk::bench {

inline std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
// The time limit of a page that never shows; gone once it has shown.
inline guint time_limit = 0;

// Two animation frames after `selector` exists, the page has painted it.
inline std::string probe_script(const std::string& selector) {
  return "(function () {\n"
         "  const sel = " +
         std::string("'") + selector +
         "';\n"
         "  let told = false;\n"
         "  const tell = () => requestAnimationFrame(() => requestAnimationFrame(() =>\n"
         "    window.webkit.messageHandlers.zelkBench.postMessage('shown')));\n"
         "  const check = () => { if (!told && document.querySelector(sel)) { told = true; tell(); } };\n"
         "  document.addEventListener('DOMContentLoaded', () => {\n"
         "    check();\n"
         "    if (!told) new MutationObserver(check).observe(document.body, { childList: true, subtree: true });\n"
         "  });\n"
         "})();";
}

inline void on_shown(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::printf("shown %.1f\n", ms);
  std::fflush(nullptr);
  // The memory and idle benchmarks keep the window once shown, for as long as they need it.
  if (std::getenv("ZELK_BENCH_STAY")) {
    if (time_limit) g_source_remove(time_limit);
    time_limit = 0;
    return;
  }
  std::_Exit(0);
}

// Adds the probe to a web view's content manager; the page must not have started yet.
inline void watch(WebKitWebView* view, const std::string& selector) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  WebKitUserScript* script =
      webkit_user_script_new(probe_script(selector).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content, "zelkBench");
  g_signal_connect(content, "script-message-received::zelkBench", G_CALLBACK(on_shown), nullptr);
  // A page that never shows ends the round as a failure.
  time_limit = g_timeout_add_seconds(
      30,
      [](gpointer) -> gboolean {
        std::puts("timeout");
        std::fflush(nullptr);
        std::_Exit(1);
      },
      nullptr);
}

}  // namespace zelk::bench
