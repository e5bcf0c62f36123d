#include "shell/shell.hpp"

#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "base/text.hpp"
#include "platform/engine_memory.hpp"
#include "platform/folders.hpp"
#include "platform/graphics.hpp"
#include "platform/languages.hpp"
#include "shell/bridge_script.hpp"
#include "shell/main_thread.hpp"
#include "shell/native_texts.hpp"
#include "shell/page_restarts.hpp"
#include "shell/permissions.hpp"

namespace zelk::shell {

namespace {

struct WindowState {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  // Carried by every message of the top frame's bridge script; a message without
  // it comes from elsewhere (a subframe) and is refused.
  std::string frame_token;
  // Raised on every new page, so a reply meant for the page before is dropped.
  std::uint64_t page_generation = 0;
  int pending = 0;
  bool resizable = true;
  bool focusable = true;
  // A fixed-size window's content size (logical pixels), as last asked for.
  int width = 0;
  int height = 0;
  // Whether anyone can see the window: mapped, not minimised, not fully covered.
  // The page keeps its endless motion to the times it can be seen.
  bool iconified = false;
  bool obscured = false;
  bool seen_told = true;  // what the page was last told; a new page assumes seen
  // The page loaded again when its web process dies, and how often that happened.
  std::string page_url;
  PageRestarts restarts;
  // Once the page has stopped for good the window shows a native message and
  // the view, out of the window, is kept only for the rest of the shell.
  bool view_detached = false;
  Shell::Impl* impl = nullptr;
};

std::string js_string(std::string_view text) {
  // A JSON string is a JS string literal; ASCII-only output keeps U+2028 and friends harmless.
  return Json(std::string(text)).dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace

struct Shell::Impl {
  ShellContext context;
  SetupHook setup;
  InvokeHandler invoke;
  Shell* shell = nullptr;
  WebKitWebContext* web_context = nullptr;
  int exit_code = 0;
  std::atomic<bool> running{false};

  // Main thread only.
  std::map<std::string, std::unique_ptr<WindowState>, std::less<>> windows;

  // Any thread: which labels exist. Never held while waiting for anything.
  std::mutex labels_mutex;
  std::set<std::string, std::less<>> labels;

  WindowState* find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }

  bool label_exists(std::string_view label) {
    std::lock_guard lock(labels_mutex);
    return labels.find(label) != labels.end();
  }

  WindowState* create_window(const AppHandle::WindowSpec& spec, const Rgba& background, bool popup);
  void forget_window(WindowState* state);
  void on_page_died(WindowState* state, WebKitWebProcessTerminationReason reason);
  void show_stopped_message(WindowState* state);
  void on_script_message(WindowState* state, JSCValue* value, WebKitScriptMessageReply* reply);
  std::string run_window_operation(WindowState* state, const ShellOperation& op, bool& ok);
};

namespace {

// ----- the app's scheme -----

void finish_not_found(WebKitURISchemeRequest* request) {
  static const char body[] = "not found";
  GInputStream* stream = g_memory_input_stream_new_from_data(body, sizeof body - 1, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof body - 1);
  webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// A route's file goes out as a stream over its descriptor: the engine reads it
// on GIO's threads, never on the main loop. Its address changes with the file,
// so the engine may keep it for as long as it likes.
void serve_route(WebKitURISchemeRequest* request, const DynamicRoute& route, std::string_view rest) {
  std::optional<DiskFile> file = route.open ? route.open(rest) : std::nullopt;
  if (!file) return finish_not_found(request);
  const auto size = static_cast<gint64>(file->file.stamp().size);
  GInputStream* stream = g_unix_input_stream_new(file->file.release(), TRUE);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, file->media_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", file->media_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "max-age=31536000, immutable");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<Shell::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  if (!uri || !is_app_url(uri)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not the app's origin");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  if (path.empty() || path == "/") path = "/index.html";
  for (const DynamicRoute& route : impl->context.routes) {
    if (path.starts_with(route.prefix))
      return serve_route(request, route, std::string_view(path).substr(route.prefix.size()));
  }
  std::optional<ServedFile> file = impl->context.assets ? impl->context.assets(path) : std::nullopt;
  if (!file) return finish_not_found(request);
  auto* owned = new std::string(std::move(file->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, file->media_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", file->media_type.c_str());
  if (file->policy) soup_message_headers_append(headers, "Content-Security-Policy", file->policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ----- web view signals -----

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || !is_app_url(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // The pages draw their own dialogs; the engine's alert and confirm show nothing.
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    default:
      break;
  }
  return TRUE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

// Tells the page whether its window can be seen: the class `unseen` on the root
// element while it cannot, and the event "zelk-seen" on every change.
void tell_seen(WindowState* state, bool seen) {
  std::string script = std::string(
                           "(function (seen) { window.__ZELK_SEEN__ = seen;"
                           " const r = document.documentElement; if (r) r.classList.toggle('unseen', !seen);"
                           " dispatchEvent(new CustomEvent('zelk-seen', { detail: seen })); })(") +
                       (seen ? "true" : "false") + ");";
  webkit_web_view_evaluate_javascript(state->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void update_seen(WindowState* state) {
  if (state->view_detached) return;  // a stopped page has no motion left to pause
  bool seen = gtk_widget_get_mapped(state->window) && !state->iconified && !state->obscured;
  if (seen == state->seen_told) return;
  state->seen_told = seen;
  tell_seen(state, seen);
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  state->iconified = (event->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0;
  update_seen(state);
  return FALSE;
}

// X11 tells when a window is fully covered; under a compositing manager every
// window counts as visible, and the page keeps its motion.
gboolean on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  state->obscured = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
  update_seen(state);
  return FALSE;
}

gboolean on_map_change(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  // A window mapped again starts uncovered until X11 says otherwise.
  if (event->type == GDK_MAP) state->obscured = false;
  update_seen(state);
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    ++state->page_generation;
    state->pending = 0;
    // A new page starts as if seen; one in a window nobody sees is told so at once.
    state->seen_told = true;
    update_seen(state);
  } else if (event == WEBKIT_LOAD_FINISHED && !state->seen_told) {
    // Again once loaded: at commit the root element may not exist yet.
    tell_seen(state, false);
  }
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  state->impl->on_script_message(state, value, reply);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  state->impl->on_page_died(state, reason);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  state->impl->forget_window(state);
}

// GTK gives a window that cannot be resized its content's natural size, and a
// web view's natural size is its page's last layout: such a window would grow
// but never shrink. Bounds of its own hold a fixed-size window at the size asked.
void hold_window_size(WindowState* state, int width, int height) {
  GdkGeometry hints{};
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(state->window), nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  if (GtkWidget* content = gtk_bin_get_child(GTK_BIN(state->window)))
    gtk_widget_set_size_request(content, width, height);
  gtk_window_set_default_size(GTK_WINDOW(state->window), width, height);
}

// On a software GL renderer llvmpipe draws every composited frame; the engine can
// draw only the part of a frame that changed (a step of the banner's drift, not
// the whole window) and pass on only that part, which costs a fraction.
// Asked once: it reads the environment and the render devices.
bool software_painting() {
  static const bool software = platform::software_gl();
  return software;
}

void composite_changes_only(WebKitSettings* settings) {
  if (!software_painting()) return;
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(all, i);
    std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "PropagateDamagingInformation" || id == "UseDamagingInformationForCompositing")
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(all);
}

// Each web process measures its own memory by reading its whole /proc map
// (tens of milliseconds for the engine's 1,700 mappings, 200 libraries' worth),
// by default every 30 s: the largest part of an idle window's cost. The app's
// few screens grow by a few MiB a visit, far below the engine's thresholds, so
// once every five minutes is soon enough; the thresholds stay the engine's.
constexpr double memory_poll_seconds = 300;

WebKitWebContext* new_web_context(WebKitWebsiteDataManager* manager) {
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(memory, memory_poll_seconds);
  auto* context =
      WEBKIT_WEB_CONTEXT(manager ? g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                "memory-pressure-settings", memory, nullptr)
                                 : g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  return context;
}

void answer_now(WebKitScriptMessageReply* reply, JSCValue* value, bool ok, const std::string& body) {
  JSCValue* text = jsc_value_new_string(jsc_value_get_context(value), ((ok ? "o" : "e") + body).c_str());
  webkit_script_message_reply_return_value(reply, text);
  g_object_unref(text);
}

}  // namespace

WindowState* Shell::Impl::create_window(const AppHandle::WindowSpec& spec, const Rgba& background, bool popup) {
  auto owned = std::make_unique<WindowState>();
  WindowState* state = owned.get();
  state->label = spec.label;
  state->impl = this;
  state->resizable = spec.resizable;
  state->width = static_cast<int>(spec.width);
  state->height = static_cast<int>(spec.height);
  state->focusable = spec.focusable;

  GtkWidget* window = gtk_window_new(popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  state->window = window;
  gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window), spec.decorations);
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(spec.width), static_cast<int>(spec.height));
  if (!spec.focusable) {
    gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
  }
  if (spec.always_on_top) gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  if (spec.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
  }
  if (!spec.shadow || popup) gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  if (spec.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
  }

  // The window's own paint before the page's: the page background, never white.
  GtkCssProvider* css = gtk_css_provider_new();
  char rule[128];
  std::snprintf(rule, sizeof rule, "window { background-color: rgba(%d,%d,%d,%.3f); }", background.r, background.g,
                background.b, background.a / 255.0);
  gtk_css_provider_load_from_data(css, rule, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  // One content manager per web view: a message tells which window sent it.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  state->content = content;
  std::string allowed = std::string(app_origin) + "/*";
  const char* allow_list[] = {allowed.c_str(), nullptr};
  state->frame_token = new_frame_token();
  std::string source = bridge_script(state->frame_token);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_channel, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + bridge_channel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(::zelk::shell::on_script_message), state);

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
  g_object_unref(content);  // the web view keeps it
  state->view = view;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  composite_changes_only(settings);
  GdkRGBA bg{background.r / 255.0, background.g / 255.0, background.b / 255.0, background.a / 255.0};
  if (spec.transparent) bg = GdkRGBA{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &bg);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
  g_signal_connect(view, "create", G_CALLBACK(on_create), state);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), state);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), state);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), state);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_file_chooser), state);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
  gtk_widget_add_events(window, GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), state);
  g_signal_connect(window, "visibility-notify-event", G_CALLBACK(on_visibility), state);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map_change), state);
  g_signal_connect(window, "unmap-event", G_CALLBACK(on_map_change), state);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), state);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (!spec.resizable) hold_window_size(state, static_cast<int>(spec.width), static_cast<int>(spec.height));
  gtk_widget_show(GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), state);

  windows.emplace(spec.label, std::move(owned));
  {
    std::lock_guard lock(labels_mutex);
    labels.insert(spec.label);
  }
  std::string page = spec.page;
  while (!page.empty() && page.front() == '/') page.erase(page.begin());
  state->page_url = std::string(app_origin) + "/" + page;
  webkit_web_view_load_uri(view, state->page_url.c_str());
  return state;
}

void Shell::Impl::forget_window(WindowState* state) {
  std::string label = state->label;
  // Nothing may reach the freed state while the web view goes down.
  g_signal_handlers_disconnect_by_data(state->view, state);
  g_signal_handlers_disconnect_by_data(state->content, state);
  if (state->view_detached) {
    gtk_widget_destroy(GTK_WIDGET(state->view));
    g_object_unref(state->view);
  }
  {
    std::lock_guard lock(labels_mutex);
    labels.erase(label);
  }
  bool was_main = label == context.main_window.label;
  windows.erase(windows.find(label));  // frees `state`
  if (was_main && running) gtk_main_quit();
}

namespace {

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the program";
  }
  return "ended";
}

}  // namespace

void Shell::Impl::on_page_died(WindowState* state, WebKitWebProcessTerminationReason reason) {
  // Calls of the dead page wait for nothing any more: their late answers are dropped.
  ++state->page_generation;
  state->pending = 0;
  const bool again = state->restarts.reload_after_death(std::chrono::steady_clock::now());
  std::fprintf(
      stderr, "zelk: the web process of the window \"%s\" %s; %s\n", state->label.c_str(), termination_reason(reason),
      again ? "loading its page again" : "it stopped three times within a minute, so its page is not loaded again");
  std::fflush(stderr);
  // Nothing of a page's state survives a reload anyway: the page starts afresh.
  if (again) webkit_web_view_load_uri(state->view, state->page_url.c_str());
  else show_stopped_message(state);
}

// The window's frameless title bar and its close button were part of the page:
// a plain native message takes its place, with a way out where the window can be clicked.
void Shell::Impl::show_stopped_message(WindowState* state) {
  static GtkCssProvider* look = [] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    "#zelk-stopped { background-color: #0E1014; padding: 12px; }"
                                    "#zelk-stopped > label { color: #ECEDF2; font-size: 15px; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return css;
  }();
  (void)look;
  GtkWidget* view = GTK_WIDGET(state->view);
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(state->window), view);
  state->view_detached = true;

  const bool main = state->label == context.main_window.label;
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
  gtk_widget_set_name(box, "zelk-stopped");
  gtk_widget_set_valign(box, GTK_ALIGN_FILL);
  const std::vector<std::string> languages = platform::preferred_languages();
  const std::string said =
      translate_native(main ? "L’affichage de Zelk s’est arrêté trois fois en une minute. "
                              "Quitte Zelk puis relance-le."
                            : "L’affichage des notifications s’est arrêté trois fois en une minute.",
                       languages);
  GtkWidget* text = gtk_label_new(said.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 48);
  gtk_widget_set_vexpand(text, TRUE);
  gtk_widget_set_valign(text, GTK_ALIGN_END);
  gtk_container_add(GTK_CONTAINER(box), text);
  // The notice window lets every click through; the main window is the way out.
  if (main) {
    GtkWidget* quit = gtk_button_new_with_label(translate_native("Quitter Zelk", languages).c_str());
    gtk_widget_set_halign(quit, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(quit, TRUE);
    gtk_widget_set_valign(quit, GTK_ALIGN_START);
    g_signal_connect_swapped(quit, "clicked", G_CALLBACK(gtk_window_close), state->window);
    gtk_container_add(GTK_CONTAINER(box), quit);
  }
  if (!state->resizable) gtk_widget_set_size_request(box, state->width, state->height);
  gtk_container_add(GTK_CONTAINER(state->window), box);
  gtk_widget_show_all(box);
}

std::string Shell::Impl::run_window_operation(WindowState* state, const ShellOperation& op, bool& ok) {
  GtkWindow* window = GTK_WINDOW(state->window);
  ok = true;
  if (op.op == "minimize") {
    gtk_window_iconify(window);
    return "null";
  }
  if (op.op == "toggle_maximize" || op.op == "drag_region_toggle_maximize") {
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
    return "null";
  }
  if (op.op == "is_maximized") return gtk_window_is_maximized(window) ? "true" : "false";
  if (op.op == "close") {
    gtk_window_close(window);
    return "null";
  }
  if (op.op == "start_dragging") {
    GdkDisplay* display = gtk_widget_get_display(state->window);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return "null";
    // The press reached us through the page; when the button is already up a
    // move would stick to the pointer, so only a held button starts one.
    GdkModifierType mask{};
    GdkWindow* gdk = gtk_widget_get_window(state->window);
    if (gdk) gdk_device_get_state(pointer, gdk, nullptr, &mask);
    if (!(mask & GDK_BUTTON1_MASK)) return "null";
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
    return "null";
  }
  ok = false;
  return "Command shell:" + op.group + "." + op.op + " not found";
}

void Shell::Impl::on_script_message(WindowState* state, JSCValue* value, WebKitScriptMessageReply* reply) {
  const char* uri = webkit_web_view_get_uri(state->view);
  if (!uri || !is_app_url(uri)) {
    answer_now(reply, value, false, "IPC refused: the page is not one of the app's own");
    return;
  }
  Result<Json> message = fail("not text");
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = parse_json(text ? std::string_view(text) : std::string_view());
    g_free(text);
  }
  if (!message || !message->is_object() || !message->contains("cmd") || !(*message)["cmd"].is_string()) {
    answer_now(reply, value, false, "invalid IPC message");
    return;
  }
  // The address above is the web view's; the token tells the top frame's own
  // script from any other frame of the page.
  if (!message->contains("frame") || !(*message)["frame"].is_string() ||
      (*message)["frame"].get<std::string>() != state->frame_token) {
    answer_now(reply, value, false, "IPC refused: the message does not come from the page's top frame");
    return;
  }
  std::string name = (*message)["cmd"].get<std::string>();
  Json args = message->contains("args") ? (*message)["args"] : Json::object();

  if (auto op = parse_shell_operation(name)) {
    if (!is_granted(state->label, *op)) {
      answer_now(reply, value, false, refusal_text(state->label, *op));
      return;
    }
    bool ok = false;
    std::string body = run_window_operation(state, *op, ok);
    answer_now(reply, value, ok, body);
    return;
  }

  if (state->pending >= max_pending_calls) {
    answer_now(reply, value, false, "too many calls waiting for an answer");
    return;
  }
  ++state->pending;

  // The answer goes back on the main thread, to this page only: a page that has
  // since reloaded, or a window gone, drops it.
  struct Pending {
    Shell::Impl* impl;
    std::string label;
    std::uint64_t generation;
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    std::atomic<bool> answered{false};
  };
  auto pending = std::make_shared<Pending>();
  pending->impl = this;
  pending->label = state->label;
  pending->generation = state->page_generation;
  pending->reply = webkit_script_message_reply_ref(reply);
  pending->js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));

  Invocation call;
  call.label = state->label;
  call.name = name;
  call.args = std::move(args);
  call.respond = [pending](bool ok, std::string body) {
    if (pending->answered.exchange(true)) return;
    post([pending, ok, body = std::move(body)] {
      WindowState* target = pending->impl->find(pending->label);
      if (target && target->page_generation == pending->generation) {
        if (target->pending > 0) --target->pending;
        JSCValue* text = jsc_value_new_string(pending->js, ((ok ? "o" : "e") + body).c_str());
        webkit_script_message_reply_return_value(pending->reply, text);
        g_object_unref(text);
      }
      webkit_script_message_reply_unref(pending->reply);
      g_object_unref(pending->js);
    });
  };
  auto respond = call.respond;
  bool taken = invoke ? invoke(std::move(call)) : false;
  if (!taken) respond(false, "Command " + name + " not found");
}

namespace {

// The work area (logical pixels) of the monitor "main" opens on: the pointer's,
// where GTK centres a new window, else the primary one. Empty when none is known.
GdkRectangle main_work_area() {
  GdkRectangle work{};
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return work;
  GdkMonitor* monitor = nullptr;
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &work);
  return work;
}

}  // namespace

Shell::Shell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->shell = this; }

Result<Shell*> Shell::build(ShellContext context, SetupHook setup, InvokeHandler invoke) {
  // The notice window places itself, which only X11 allows.
  gdk_set_allowed_backends("x11");
  g_set_prgname("zelk");
  g_set_application_name(context.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  adopt_main_thread();

  // On a software GL renderer the engine's GL painting runs on llvmpipe's
  // threads at several times the cost of its own CPU painting; compositing stays
  // (the game boxes are drawn in 3-D). The web processes inherit this; a value
  // the user set wins.
  if (software_painting()) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  // Before the first web process starts: it keeps what the engine frees.
  platform::tune_engine_processes();

  auto impl = std::make_unique<Impl>();
  impl->context = std::move(context);
  impl->setup = std::move(setup);
  impl->invoke = std::move(invoke);
  auto* shell = new Shell(std::move(impl));  // lives for the process
  Impl* im = shell->impl_.get();

  // The pages' own storage (local storage and the like) lives beside the
  // program's data, under its identifier, not in a folder named after the binary;
  // what can be thrown away goes to the user's cache folder.
  if (auto base = platform::local_app_data()) {
    std::filesystem::path root = *base / im->context.identifier;
    std::string data = (root / "webview").string();
    auto cache_base = platform::user_cache_folder();
    std::string cache =
        cache_base ? (*cache_base / im->context.identifier / "webview").string() : (root / "webview-cache").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                        "base-cache-directory", cache.c_str(), nullptr);
    im->web_context = new_web_context(manager);
    g_object_unref(manager);
  } else {
    im->web_context = new_web_context(nullptr);
  }
  // The page's first display already follows the user's languages; the page
  // then asks for them itself (ui_languages) and keeps its choice.
  std::vector<std::string> languages = platform::preferred_languages();
  std::vector<const char*> language_list;
  for (const std::string& l : languages) language_list.push_back(l.c_str());
  language_list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(im->web_context, language_list.data());

  std::string scheme(app_scheme);
  webkit_web_context_register_uri_scheme(im->web_context, scheme.c_str(), serve_request, im, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(im->web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());

  if (!im->context.icon_svg.empty()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type("image/svg+xml", nullptr);
    if (loader) {
      gdk_pixbuf_loader_set_size(loader, 32, 32);
      bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(im->context.icon_svg.data()),
                                             im->context.icon_svg.size(), nullptr);
      bool closed = gdk_pixbuf_loader_close(loader, nullptr);
      if (written && closed) {
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
      }
      g_object_unref(loader);
    }
  }

  const MainWindowConfig& cfg = im->context.main_window;
  GdkRectangle work = main_work_area();
  const MainWindowSize size = fit_main_window(cfg, work.width, work.height);
  WindowSpec spec;
  spec.label = cfg.label;
  spec.page = cfg.page;
  spec.title = cfg.title;
  spec.width = static_cast<std::uint32_t>(size.width);
  spec.height = static_cast<std::uint32_t>(size.height);
  spec.decorations = cfg.decorations;
  WindowState* main = im->create_window(spec, cfg.background, false);
  GdkGeometry hints{};
  hints.min_width = size.min_width;
  hints.min_height = size.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(main->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (cfg.centred) gtk_window_set_position(GTK_WINDOW(main->window), GTK_WIN_POS_CENTER);
  if (cfg.visible) gtk_widget_show(main->window);
  return shell;
}

int Shell::run() {
  impl_->running = true;
  post([this] {
    if (!impl_->setup) return;
    Status status = impl_->setup(*this);
    if (!status) {
      std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", status.error().c_str());
      impl_->exit_code = 101;
      gtk_main_quit();
    }
  });
  gtk_main();
  impl_->running = false;
  return impl_->exit_code;
}

void Shell::quit(int code) {
  post([this, code] {
    impl_->exit_code = code;
    if (impl_->running) gtk_main_quit();
  });
}

bool Shell::request_exit(int code) {
  if (!impl_->running) return false;
  quit(code);
  return true;
}

bool Shell::has_window(std::string_view label) { return impl_->label_exists(label); }

bool Shell::emit(std::string_view event, std::string_view label, const Json& payload) {
  if (!is_valid_event_name(event) || !impl_->label_exists(label)) return false;
  std::string script = "window.__ZELK_DELIVER__ && window.__ZELK_DELIVER__(" + js_string(event) + "," +
                       js_string(write_json(payload)) + ");";
  post([this, label = std::string(label), script = std::move(script)] {
    WindowState* state = impl_->find(label);
    if (!state || state->view_detached) return;
    webkit_web_view_evaluate_javascript(state->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  return true;
}

bool Shell::show_window(std::string_view label) {
  if (!impl_->label_exists(label)) return false;
  auto show = [this, label = std::string(label)] {
    WindowState* state = impl_->find(label);
    if (!state) return;
    gtk_widget_show(state->window);
    gtk_window_present(GTK_WINDOW(state->window));
  };
  // The set-up hook runs on the main thread: it shows the window at once.
  if (on_main_thread()) show();
  else post(std::move(show));
  return true;
}

bool Shell::build_window(const WindowSpec& spec) {
  return post_and_wait([this, spec]() -> bool {
    if (spec.label.empty() || impl_->find(spec.label)) return false;
    bool popup = !spec.focusable;
    WindowState* state = impl_->create_window(spec, Rgba{0, 0, 0, 0}, popup);
    return state != nullptr;
  });
}

std::optional<AppHandle::Monitor> Shell::primary_monitor() {
  return post_and_wait([]() -> std::optional<Monitor> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, 0, 0);
    if (!monitor) return std::nullopt;
    int scale = gdk_monitor_get_scale_factor(monitor);
    if (scale <= 0) scale = 1;
    GdkRectangle whole, work;
    gdk_monitor_get_geometry(monitor, &whole);
    gdk_monitor_get_workarea(monitor, &work);
    Monitor m;
    m.x = whole.x * scale;
    m.y = whole.y * scale;
    m.width = static_cast<std::uint32_t>(std::max(0, whole.width * scale));
    m.height = static_cast<std::uint32_t>(std::max(0, whole.height * scale));
    m.work_x = work.x * scale;
    m.work_y = work.y * scale;
    m.work_width = static_cast<std::uint32_t>(std::max(0, work.width * scale));
    m.work_height = static_cast<std::uint32_t>(std::max(0, work.height * scale));
    m.scale = scale;
    return m;
  });
}

namespace {
int window_scale(GtkWidget* w) {
  int s = gtk_widget_get_scale_factor(w);
  return s > 0 ? s : 1;
}
}  // namespace

void Shell::set_window_size(std::string_view label, std::uint32_t width, std::uint32_t height) {
  post([this, label = std::string(label), width, height] {
    WindowState* state = impl_->find(label);
    if (!state) return;
    int s = window_scale(state->window);
    int w = std::max(1, static_cast<int>(width / static_cast<std::uint32_t>(s)));
    int h = std::max(1, static_cast<int>(height / static_cast<std::uint32_t>(s)));
    if (!state->resizable) {
      state->width = w;
      state->height = h;
      hold_window_size(state, w, h);
    }
    gtk_window_resize(GTK_WINDOW(state->window), w, h);
  });
}

void Shell::set_window_position(std::string_view label, std::int32_t x, std::int32_t y) {
  post([this, label = std::string(label), x, y] {
    WindowState* state = impl_->find(label);
    if (!state) return;
    int s = window_scale(state->window);
    gtk_window_move(GTK_WINDOW(state->window), x / s, y / s);
  });
}

namespace {
// A rounded rectangle as a region, one row of pixels at a time, each row as wide
// as the rectangle is at the row's middle.
cairo_region_t* rounded_region(const AppHandle::RoundedRect& o) {
  cairo_region_t* region = cairo_region_create();
  const double r = std::clamp(o.radius, 0.0, std::min(o.width, o.height) / 2);
  const int top = static_cast<int>(std::lround(o.y));
  const int bottom = static_cast<int>(std::lround(o.y + o.height));
  for (int row = top; row < bottom; ++row) {
    const double mid = row + 0.5;
    double inset = 0;
    const double from_edge = std::min(mid - o.y, o.y + o.height - mid);
    if (from_edge < r) {
      const double dy = r - from_edge;
      inset = r - std::sqrt(std::max(0.0, r * r - dy * dy));
    }
    const int left = static_cast<int>(std::lround(o.x + inset));
    const int right = static_cast<int>(std::lround(o.x + o.width - inset));
    if (right <= left) continue;
    const cairo_rectangle_int_t strip{left, row, right - left, 1};
    cairo_region_union_rectangle(region, &strip);
  }
  return region;
}
}  // namespace

void Shell::set_window_outline(std::string_view label, const RoundedRect& outline) {
  post([this, label = std::string(label), outline] {
    WindowState* state = impl_->find(label);
    if (!state) return;
    if (gdk_screen_is_composited(gtk_widget_get_screen(state->window))) {
      gtk_widget_shape_combine_region(state->window, nullptr);
      return;
    }
    cairo_region_t* region = rounded_region(outline);
    gtk_widget_shape_combine_region(state->window, region);
    cairo_region_destroy(region);
  });
}

void Shell::set_ignore_cursor_events(std::string_view label, bool ignore) {
  post([this, label = std::string(label), ignore] {
    WindowState* state = impl_->find(label);
    if (!state) return;
    if (!ignore) {
      gtk_widget_input_shape_combine_region(state->window, nullptr);
      return;
    }
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(state->window, none);
    cairo_region_destroy(none);
  });
}

void Shell::show_window_inactive(std::string_view label) {
  post([this, label = std::string(label)] {
    WindowState* state = impl_->find(label);
    if (!state) return;
    gtk_window_set_focus_on_map(GTK_WINDOW(state->window), FALSE);
    gtk_widget_show(state->window);
    if (GdkWindow* gdk = gtk_widget_get_window(state->window)) gdk_window_raise(gdk);
  });
}

void Shell::hide_window(std::string_view label) {
  post([this, label = std::string(label)] {
    WindowState* state = impl_->find(label);
    if (state) gtk_widget_hide(state->window);
  });
}

void Shell::set_webview_visible(std::string_view label, bool visible) {
  post([this, label = std::string(label), visible] {
    WindowState* state = impl_->find(label);
    if (!state) return;
    gtk_widget_set_visible(GTK_WIDGET(state->view), visible);
    // Shown while its view was hidden, a fixed-size window took GTK's fallback
    // size (200 high): give it its own again now that the view counts.
    if (visible && !state->resizable) gtk_window_resize(GTK_WINDOW(state->window), state->width, state->height);
  });
}

void Shell::focus_window(std::string_view label) {
  post([this, label = std::string(label)] {
    WindowState* state = impl_->find(label);
    if (!state || !gtk_widget_get_visible(state->window)) return;
    GdkWindow* gdk = gtk_widget_get_window(state->window);
    if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED)) return;
    if (gtk_window_is_active(GTK_WINDOW(state->window))) return;
    gtk_window_present(GTK_WINDOW(state->window));
  });
}

namespace {

// The full window rectangle in physical pixels. A window not mapped yet (the
// hidden "main" at start) has no frame: its rectangle is where GTK will place it.
GdkRectangle outer_rectangle(GtkWidget* widget) {
  GtkWindow* window = GTK_WINDOW(widget);
  GdkRectangle rect{};
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk && gtk_widget_get_mapped(widget)) {
    gdk_window_get_frame_extents(gdk, &rect);
  } else {
    gtk_window_get_position(window, &rect.x, &rect.y);
    gtk_window_get_size(window, &rect.width, &rect.height);
  }
  int s = window_scale(widget);
  return GdkRectangle{rect.x * s, rect.y * s, std::max(0, rect.width) * s, std::max(0, rect.height) * s};
}

}  // namespace

std::optional<AppHandle::Point> Shell::outer_position(std::string_view label) {
  return post_and_wait([this, label = std::string(label)]() -> std::optional<Point> {
    WindowState* state = impl_->find(label);
    if (!state) return std::nullopt;
    GdkRectangle rect = outer_rectangle(state->window);
    return Point{rect.x, rect.y};
  });
}

std::optional<AppHandle::Size> Shell::outer_size(std::string_view label) {
  return post_and_wait([this, label = std::string(label)]() -> std::optional<Size> {
    WindowState* state = impl_->find(label);
    if (!state) return std::nullopt;
    GdkRectangle rect = outer_rectangle(state->window);
    return Size{static_cast<std::uint32_t>(rect.width), static_cast<std::uint32_t>(rect.height)};
  });
}

std::optional<double> Shell::scale_factor(std::string_view label) {
  return post_and_wait([this, label = std::string(label)]() -> std::optional<double> {
    WindowState* state = impl_->find(label);
    if (!state) return std::nullopt;
    return static_cast<double>(window_scale(state->window));
  });
}

std::optional<std::string> Shell::pick_file(const std::string& title, const FileFilter& filter) {
  return post_and_wait([this, title, filter]() -> std::optional<std::string> {
    WindowState* main = impl_->find(impl_->context.main_window.label);
    GtkWindow* parent = main && gtk_widget_get_visible(main->window) ? GTK_WINDOW(main->window) : nullptr;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    for (const std::string& ext : filter.extensions) {
      // Extensions match without regard to case: "*.[eE][xX][eE]".
      std::string pattern = "*.";
      for (char c : ext) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
          pattern += '[';
          pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          pattern += ']';
        } else {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(f, pattern.c_str());
    }
    if (filter.executables) {
      // Linux programs carry no extension: any file with an execute bit is shown too.
      auto* owned = new AppHandle::FileFilter(filter);
      gtk_file_filter_add_custom(
          f, GTK_FILE_FILTER_FILENAME,
          [](const GtkFileFilterInfo* info, gpointer data) -> gboolean {
            return info->filename && file_filter_accepts(*static_cast<AppHandle::FileFilter*>(data), info->filename);
          },
          owned, [](gpointer data) { delete static_cast<AppHandle::FileFilter*>(data); });
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), f);  // takes the filter
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    std::optional<std::string> picked;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
      if (file) {
        if (char* path = g_file_get_path(file)) {
          picked = text::lossy_utf8(path);
          g_free(path);
        }
        g_object_unref(file);
      }
    }
    g_object_unref(dialog);
    return picked;
  });
}

GtkWidget* Shell::window_widget(std::string_view label) {
  WindowState* state = impl_->find(label);
  return state ? state->window : nullptr;
}

WebKitWebView* Shell::web_view(std::string_view label) {
  WindowState* state = impl_->find(label);
  return state ? state->view : nullptr;
}

}  // namespace zelk::shell
