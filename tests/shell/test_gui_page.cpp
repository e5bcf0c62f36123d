// The real shell under X with pages of the test's own: the window "main", the
// page policy's effects, the script bridge, events, dialogs and navigation.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "gui_support.hpp"
#include "shell/assets.hpp"
#include "shell/main_thread.hpp"
#include "shell/shell.hpp"
#include "support/https_server.hpp"
#include "support/temp_home.hpp"

namespace zelk::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
using testing::run_js;

// The page carries this image inside its own HTML as a data: address, so showing it needs no
// request. The policy test expects it to load while the http image beside it fails.
constexpr const char* png_base64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==";

// The page script: every outcome lands in window.results, then window.done.
constexpr const char* page_script = R"JS(
window.results = { inlineRan: !!window.inlineRan };
const z = window.__ZELK__;
function image(id) {
  return new Promise((resolve) => {
    const e = document.getElementById(id);
    const judge = () => resolve(e.naturalWidth > 0 ? 'loaded' : 'failed');
    if (e.complete) judge(); else { e.onload = judge; e.onerror = judge; }
  });
}
async function main() {
  results.styled = getComputedStyle(document.getElementById('styled')).color;
  results.attr = getComputedStyle(document.getElementById('attr')).color;
  results.remote = await image('remote');
  results.data = await image('data');
  try { await fetch(document.getElementById('remote').src); results.fetch = 'allowed'; }
  catch (e) { results.fetch = 'blocked'; }
  // Of the app's own files only the sounds folder may be fetched; a refused
  // address exists, so "blocked" is the policy's doing, not a missing file.
  results.fetches = {};
  for (const address of ['sounds/s.mp3', 'sounds/missing.mp3', 't.js', 'other.html', 'soundsx/s.mp3',
                         'sounds/../t.js', 'sounds/%2e%2e/t.js', 'sounds/%2E%2E/other.html', '/sounds', 'zelk://other/sounds/s.mp3']) {
    try {
      const r = await fetch(address);
      results.fetches[address] = r.status + ':' + (await r.text());
    } catch (e) { results.fetches[address] = 'blocked'; }
  }
  try {
    // As the page's player does: decoded offline, played through a live context.
    const bytes = await (await fetch('sounds/click.mp3')).arrayBuffer();
    const buffer = await new OfflineAudioContext(2, 1, 44100).decodeAudioData(bytes);
    results.decoded = Math.round(buffer.duration * 100) / 100;
    const live = new AudioContext();
    const source = live.createBufferSource();
    source.buffer = buffer;
    source.connect(live.destination);
    source.start();
    results.played = 'started';
  } catch (e) { results.decoded = 'failed: ' + e; }
  results.languages = Array.from(navigator.languages || []);
  results.language = navigator.language;
  try {
    localStorage.setItem('k', 'v1');
    sessionStorage.setItem('s', 'v2');
    results.storage = localStorage.getItem('k') + '/' + sessionStorage.getItem('s');
  } catch (e) { results.storage = 'error: ' + e; }
  results.echo = JSON.stringify(await z.core.invoke('echo', { a: 1, s: 'é' }));
  try { await z.core.invoke('nope'); results.nope = 'answered'; } catch (e) { results.nope = e; }
  try { await z.window.getCurrent().setTitle('x'); results.setTitle = 'allowed'; } catch (e) { results.setTitle = e; }
  try { await z.window.getCurrent().show(); results.show = 'allowed'; } catch (e) { results.show = e; }
  try { await z.dialog.message('hi'); results.dialog = 'allowed'; } catch (e) { results.dialog = e; }
  results.isMaximized = await z.window.getCurrent().isMaximized();
  alert('an alert');
  results.confirm = confirm('a confirm');
  results.afterAlert = true;
  results.opened = window.open('http://127.0.0.1:1/') === null ? 'null' : 'window';
  z.event.listen('ping', (e) => z.core.invoke('got', { where: 'main', payload: e.payload }));
  window.done = true;
}
main().catch((e) => { window.failure = String(e); window.done = true; });
)JS";

// The listener is registered before ready is set, so a test that waits for window.ready can emit
// "ping" knowing that this page has already asked for it.
constexpr const char* other_script = R"JS(
window.__ZELK__.event.listen('ping', (e) => window.__ZELK__.core.invoke('got', { where: 'other', payload: e.payload }));
window.ready = true;
)JS";

// One command call, copied out of the Invocation so that a test can look at it after the handler
// has returned. The label is that of the calling window, which is how the event test tells the two
// pages apart.
struct Received {
  std::string label;
  std::string name;
  Json args;
};

// The tests share one shell, one server and one "main" page, so what a test leaves behind is there
// for the next. The page script runs once per load and stores its outcomes. Most tests only read
// their own keys of that record through page_results(), and the others drive the live page with
// run_js after waiting for it to finish.
class ShellPage : public ::testing::Test {
 protected:
  // The order matters: the environment and the languages are set before the shell is built, and
  // the server exists before the page's HTML is put together, because its address is written into
  // that HTML.
  static void SetUpTestSuite() {
    testing::prepare_gui_environment();
    home = new testing::TempHome;
    // The shell hands the user's languages to the web view.
    home->set_env("LANGUAGE", "de_DE:pt_BR:fr");
    // The locale variables are cleared so that LANGUAGE alone decides. The language test can then
    // expect "de-DE", from the first entry, de_DE.
    home->set_env("LC_ALL", std::nullopt);
    home->set_env("LC_MESSAGES", std::nullopt);
    home->set_env("LANG", std::nullopt);
    server = new testing::ScriptedServer(testing::ScriptedServer::Scheme::http);
    // Any path gets a reply, so a load that slipped past the policy would reach a live server and
    // raise request_count(), which the tests expect to stay at 0.
    server->otherwise([](const testing::Received&) { return testing::Reply::bytes("x", "image/png"); });
    std::string remote = server->url("/x.png");

    ShellContext ctx;
    ctx.version = "0.19.14";
    // Stands in for the program's own files. The remote address is captured by value because the
    // shell keeps calling this after the set-up has returned. No value means no such file: a fetch
    // of sounds/missing.mp3 passes the policy and then gets "404:not found".
    ctx.assets = [remote](std::string_view path) -> std::optional<ServedFile> {
      ServedFile f;
      if (path == "/index.html") {
        // Each element is one case for the policy: a style block, a style attribute, an http
        // image, a data image, an http frame, an inline script and a script file. t.js comes last,
        // so the elements it looks up by id exist and the inline script has had its chance to run.
        f.bytes =
            "<!doctype html><html><head><meta charset='utf-8'><title>t</title>"
            "<style>#styled { color: rgb(1, 2, 3); }</style></head><body>"
            "<div id='styled'>a</div><div id='attr' style='color: rgb(4, 5, 6)'>b</div>"
            "<img id='remote' src='" +
            remote +
            "'>"
            "<img id='data' src='data:image/png;base64," +
            std::string(png_base64) +
            "'>"
            "<iframe src='" +
            remote +
            "?frame'></iframe>"
            "<script>window.inlineRan = true;</script><script src='t.js'></script></body></html>";
      } else if (path == "/other.html") {
        f.bytes = "<!doctype html><html><body><script src='o.js'></script></body></html>";
      } else if (path == "/t.js") {
        f.bytes = page_script;
      } else if (path == "/o.js") {
        f.bytes = other_script;
      } else if (path == "/sounds/s.mp3" || path == "/soundsx/s.mp3" || path == "/sounds") {
        // The body repeats the path that was asked for, so the page's result shows which file was
        // served. "/soundsx/s.mp3" and "/sounds" check that the rule means the folder itself, not
        // any path that starts with the same letters.
        f.bytes = "sound at " + std::string(path);
      } else if (path == "/sounds/click.mp3") {
        // A real sound is needed here because the page decodes it as audio. It is returned as it
        // comes, without passing through the media type and policy lines below.
        return serve_asset(path);
      } else {
        return std::nullopt;
      }
      f.media_type = std::string(media_type_of(path));
      // Only HTML documents get a policy, chosen by path. The scripts and sounds are governed by
      // the policy of the page that loads them.
      if (f.media_type == "text/html") f.policy = page_policy(path);
      return f;
    };
    // Returning true claims the command, and the answer may come then or later through respond.
    // Returning false makes the call fail in the page with "Command nope not found".
    auto built = Shell::build(std::move(ctx), nullptr, [](Invocation call) {
      if (call.name == "echo") {
        record(call);
        call.respond(true, write_json(call.args));
        return true;
      }
      if (call.name == "got") {
        record(call);
        call.respond(true, "null");
        return true;
      }
      if (call.name == "hold") {
        std::lock_guard lock(mutex());
        // The answer is kept back, so the call stays pending in the shell until a test calls the
        // stored function. The tests of the cap on calls and of the reload depend on this.
        held().push_back(call.respond);
        return true;
      }
      return false;
    });
    ASSERT_TRUE(built) << built.error();
    shell = *built;
    ASSERT_TRUE(testing::wait_loaded(shell->web_view("main")));
  }

  static void record(const Invocation& call) {
    std::lock_guard lock(mutex());
    calls().push_back({call.label, call.name, call.args});
  }
  // One lock guards both calls() and held(). It is allocated and not deleted, as they are, so it
  // stays usable while the process shuts down, whatever the order of static destruction.
  static std::mutex& mutex() {
    static auto* m = new std::mutex;
    return *m;
  }
  // The caller must hold mutex() while using the reference. The same goes for held().
  static std::vector<Received>& calls() {
    static auto* c = new std::vector<Received>;
    return *c;
  }
  static std::vector<std::function<void(bool, std::string)>>& held() {
    static auto* h = new std::vector<std::function<void(bool, std::string)>>;
    return *h;
  }
  // Takes the lock itself, and std::mutex is not recursive, so it must not be called with mutex()
  // held. It returns copies, which stay valid while new calls are recorded.
  static std::vector<Received> calls_named(const std::string& name) {
    std::lock_guard lock(mutex());
    std::vector<Received> out;
    for (auto& c : calls())
      if (c.name == name) out.push_back(c);
    return out;
  }
  // Waits for the script to set window.done, then reads the whole record as JSON. A script that
  // threw also sets done, so window.failure is checked too. Later calls read the same record
  // again, unless the page has been reloaded. If the text can't be parsed the result is an empty
  // Json, and the caller's comparisons fail.
  static Json page_results() {
    WebKitWebView* view = shell->web_view("main");
    EXPECT_TRUE(pump_until([&] { return run_js(view, "String(window.done === true)") == "true"; }));
    EXPECT_EQ(run_js(view, "window.failure || ''"), "");
    auto parsed = parse_json(run_js(view, "JSON.stringify(window.results)"));
    return parsed ? *parsed : Json();
  }

  static inline testing::TempHome* home = nullptr;
  static inline testing::ScriptedServer* server = nullptr;
  static inline Shell* shell = nullptr;
};

TEST_F(ShellPage, MainIsHiddenUntilShownThenCentredAtItsSize) {
  GtkWidget* main = shell->window_widget("main");
  ASSERT_NE(main, nullptr);
  page_results();  // the page has loaded and run
  EXPECT_FALSE(gtk_widget_get_visible(main));
  EXPECT_FALSE(gtk_widget_get_mapped(main));

  GdkRGBA bg;
  webkit_web_view_get_background_color(shell->web_view("main"), &bg);
  // GdkRGBA holds each channel as a fraction from 0 to 1, so it is scaled and rounded before the
  // comparison: 0x0E is 14, stored as about 0.0549, and 0.0549 times 255 rounds back to 14.
  EXPECT_EQ(std::lround(bg.red * 255), 0x0E);
  EXPECT_EQ(std::lround(bg.green * 255), 0x10);
  EXPECT_EQ(std::lround(bg.blue * 255), 0x14);
  EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(main)));

  EXPECT_TRUE(shell->show_window("main"));
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(main); }));
  pump_for(300ms);
  int w = 0, h = 0, x = 0, y = 0;
  gtk_window_get_size(GTK_WINDOW(main), &w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 820);
  gdk_window_get_origin(gtk_widget_get_window(main), &x, &y);
  // On the 1920 x 1080 monitor a 1280 x 820 window in the centre has its corner at 320, 130.
  EXPECT_EQ(x, (1920 - 1280) / 2);
  EXPECT_EQ(y, (1080 - 820) / 2);

  // Smaller than the minimum stops at the minimum.
  gtk_window_resize(GTK_WINDOW(main), 700, 400);
  // A resize is only a request to the window system, so the loop must run before
  // gtk_window_get_size can report what came of it.
  pump_for(300ms);
  gtk_window_get_size(GTK_WINDOW(main), &w, &h);
  EXPECT_GE(w, 960);
  EXPECT_GE(h, 640);
}

TEST_F(ShellPage, PolicyBlocksInlineScriptAndRemoteLoadsButNotStylesOrDataImages) {
  Json r = page_results();
  // t.js copies this flag as its first step, after the inline script's place in the page, so false
  // means that script did not run, not that it was still to come.
  EXPECT_EQ(r["inlineRan"], false);
  EXPECT_EQ(r["styled"], "rgb(1, 2, 3)");
  EXPECT_EQ(r["attr"], "rgb(4, 5, 6)");
  EXPECT_EQ(r["remote"], "failed");
  EXPECT_EQ(r["data"], "loaded");
  EXPECT_EQ(r["fetch"], "blocked");
  // Blocked by the policy, not by the network: the server never heard of the
  // image, the fetch or the frame.
  EXPECT_EQ(server->request_count(), 0u);
}

TEST_F(ShellPage, FetchReachesTheSoundsFolderAndNothingElse) {
  Json r = page_results();
  const std::pair<const char*, const char*> cases[] = {
      {"sounds/s.mp3", "200:sound at /sounds/s.mp3"},
      {"sounds/missing.mp3", "404:not found"},
      {"t.js", "blocked"},
      {"other.html", "blocked"},
      {"soundsx/s.mp3", "blocked"},
      {"sounds/../t.js", "blocked"},
      {"sounds/%2e%2e/t.js", "blocked"},
      {"sounds/%2E%2E/other.html", "blocked"},
      {"/sounds", "blocked"},
      {"zelk://other/sounds/s.mp3", "blocked"},
  };
  // The keys are the addresses exactly as page_script spells them, so both lists must change
  // together. A URL parser treats %2e%2e as "..", so sounds/%2e%2e/t.js becomes /t.js before the
  // policy judges it, and must be blocked like t.js itself.
  for (auto [address, outcome] : cases) EXPECT_EQ(r["fetches"][address], outcome) << address;
}

TEST_F(ShellPage, AFetchedSoundDecodesForWebAudio) {
  // Shows first that the sound is there, so a failure further down is about decoding and not about
  // a missing file.
  ASSERT_TRUE(asset_bytes("/sounds/click.mp3"));
  Json r = page_results();
  // The page stores the length in seconds, rounded to hundredths, or a text beginning "failed: ".
  // The type is checked before the number is read, and the text is printed if it is there.
  ASSERT_TRUE(r["decoded"].is_number()) << r["decoded"];
  EXPECT_GT(r["decoded"].get<double>(), 0.3);
  EXPECT_LT(r["decoded"].get<double>(), 1.0);
  EXPECT_EQ(r["played"], "started");
}

TEST_F(ShellPage, TheWebViewTakesTheUsersFirstLanguage) {
  // Without the shell's list the engine would take the C library's locale
  // (here none, so "en-US"). WebKitGTK exposes only the first language.
  Json r = page_results();
  EXPECT_EQ(r["language"], "de-DE");
  EXPECT_EQ(r["languages"], Json::array({"de-DE"}));
}

TEST_F(ShellPage, LocalAndSessionStorageWorkAtTheAppOrigin) {
  Json r = page_results();
  EXPECT_EQ(r["storage"], "v1/v2");
}

TEST_F(ShellPage, CommandRoundTripCarriesTheWindowAndUnknownCommandsAreNotFound) {
  Json r = page_results();
  EXPECT_EQ(r["echo"], R"({"a":1,"s":"é"})");
  EXPECT_EQ(r["nope"], "Command nope not found");
  // One call per run of the page: the reload test runs it again.
  auto echo = calls_named("echo");
  // Without this the loop below would pass with no calls at all.
  ASSERT_FALSE(echo.empty());
  for (auto& e : echo) {
    EXPECT_EQ(e.label, "main");
    EXPECT_EQ(e.args, (Json{{"a", 1}, {"s", "é"}}));
  }
}

// The channel is open to any frame of the page; only the top frame's bridge
// script has the token its messages carry. A message without it, or with
// another, is refused before any command runs.
TEST_F(ShellPage, OnlyTheTopFramesBridgeIsHeard) {
  WebKitWebView* view = shell->web_view("main");
  page_results();
  // Counted after page_results(), when the page's own echo call is already recorded, so any
  // increase must come from the raw messages below.
  const std::size_t before = calls_named("echo").size();
  run_js(view,
         "window.raw = [];"
         "var ch = window.webkit.messageHandlers.zelk;"
         "for (const m of [{cmd: 'echo', args: {a: 2}}, {cmd: 'echo', args: {a: 3}, frame: 'guess'},"
         "                 {cmd: 'echo', args: {a: 4}, frame: 1}])"
         "  ch.postMessage(JSON.stringify(m)).then((r) => raw.push(String(r)), (e) => raw.push('rejected ' + e));"
         "'ok'");
  // The three messages have no token, a wrong text and a number in its place. Each refusal arrives
  // as an ordinary reply: a rejected promise would have put "rejected " in front of the text.
  ASSERT_TRUE(pump_until([&] { return run_js(view, "String(raw.length)") == "3"; }));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(run_js(view, "raw[" + std::to_string(i) + "]"),
              "eIPC refused: the message does not come from the page's top frame");
  EXPECT_EQ(calls_named("echo").size(), before);
  // The bridge itself still gets through, to the command lookup.
  run_js(view,
         "__ZELK__.core.invoke('nope').then((v) => { window.viaBridge = 'answered'; },"
         " (e) => { window.viaBridge = String(e); }); 'ok'");
  EXPECT_TRUE(pump_until([&] { return run_js(view, "String(window.viaBridge)") == "Command nope not found"; }));
}

TEST_F(ShellPage, OnlyTheGrantedWindowActionsRun) {
  Json r = page_results();
  EXPECT_EQ(r["setTitle"], "window.set_title not allowed on window \"main\"");
  EXPECT_EQ(r["show"], "window.show not allowed on window \"main\"");
  EXPECT_EQ(r["dialog"], "dialog.message not allowed on window \"main\"");
  // A real answer, not a refusal: the page does not catch errors from this call, so a refusal
  // would have landed in window.failure, which page_results() expects to be empty.
  EXPECT_EQ(r["isMaximized"], false);
  // The refused setTitle('x') also left the real window's title alone.
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(shell->window_widget("main")))), "Zelk");
}

TEST_F(ShellPage, AlertAndConfirmShowNothing) {
  GList* before = gtk_window_list_toplevels();
  guint count = g_list_length(before);
  g_list_free(before);
  Json r = page_results();
  EXPECT_EQ(r["afterAlert"], true);
  EXPECT_EQ(r["confirm"], false);
  EXPECT_EQ(r["opened"], "null");
  GList* after = gtk_window_list_toplevels();
  EXPECT_EQ(g_list_length(after), count);
  g_list_free(after);
}

TEST_F(ShellPage, EventReachesOnlyTheWindowOfItsLabel) {
  page_results();
  AppHandle::WindowSpec spec;
  spec.label = "notify";
  spec.page = "other.html";
  spec.width = 300;
  spec.height = 100;
  ASSERT_TRUE(shell->build_window(spec));
  EXPECT_FALSE(shell->build_window(spec)) << "a second window of the same label";
  WebKitWebView* other = shell->web_view("notify");
  // An event sent before the page listens would be missed, so the emits wait for ready.
  ASSERT_TRUE(pump_until([&] { return run_js(other, "String(window.ready === true)") == "true"; }));

  // The record of calls lives for the process: earlier runs' calls come first.
  const std::size_t before = calls_named("got").size();
  EXPECT_TRUE(shell->emit("ping", "main", Json{{"n", 1}}));
  ASSERT_TRUE(pump_until([&] { return calls_named("got").size() == before + 1; }));
  // The count was right a moment ago. The extra time lets a wrong delivery to the other window
  // arrive, and the count is then taken again.
  pump_for(300ms);
  auto got = calls_named("got");
  ASSERT_EQ(got.size(), before + 1);
  EXPECT_EQ(got[before].label, "main");
  EXPECT_EQ(got[before].args["where"], "main");
  EXPECT_EQ(got[before].args["payload"], (Json{{"n", 1}}));

  // Quotes end a script's string early if they are not escaped, and older JavaScript reads U+2028
  // as a line break inside one. The payload must come back unchanged.
  EXPECT_TRUE(shell->emit("ping", "notify", "texte \u2028 \"quoted\""));
  ASSERT_TRUE(pump_until([&] { return calls_named("got").size() == before + 2; }));
  pump_for(300ms);
  got = calls_named("got");
  ASSERT_EQ(got.size(), before + 2);
  EXPECT_EQ(got[before + 1].label, "notify");
  EXPECT_EQ(got[before + 1].args["payload"], "texte \u2028 \"quoted\"");

  // An unknown window is reported as false, and so is an event name with a space and "!", even
  // though the window "main" exists.
  EXPECT_FALSE(shell->emit("ping", "nobody", nullptr));
  EXPECT_FALSE(shell->emit("bad name!", "main", nullptr));
}

TEST_F(ShellPage, NavigationStaysOnTheAppOrigin) {
  WebKitWebView* view = shell->web_view("main");
  page_results();
  run_js(view, "location.href = '" + server->url("/elsewhere") + "'; 'ok'");
  // A refused navigation gives nothing to wait for, so the loop runs for a fixed time before the
  // address is checked.
  pump_for(500ms);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), "zelk://localhost/index.html");
  EXPECT_EQ(server->request_count(), 0u);
}

TEST_F(ShellPage, AFloodOfCallsIsCappedAndTheShellKeepsAnswering) {
  WebKitWebView* view = shell->web_view("main");
  page_results();
  run_js(view,
         "window.flood = []; for (let i = 0; i < 600; i++) "
         "__ZELK__.core.invoke('hold').then(() => flood.push('ok'), (e) => flood.push(String(e))); 'ok'");
  // With 600 calls and room for 512, 88 are refused. The size is tested first because run_js runs
  // with the lock held: once 512 are held, further calls are refused without reaching the handler,
  // which would need the same lock.
  ASSERT_TRUE(pump_until([&] {
    std::lock_guard lock(mutex());
    return held().size() == static_cast<std::size_t>(max_pending_calls) && run_js(view, "String(flood.length)") == "88";
  }));
  EXPECT_EQ(run_js(view, "flood[0]"), "too many calls waiting for an answer");
  // Answers from another thread come back in the page.
  std::vector<std::function<void(bool, std::string)>> answers;
  {
    std::lock_guard lock(mutex());
    // The swap leaves held() empty, as the reload test needs when it waits for exactly one entry,
    // and lets the answers be called without the lock.
    answers.swap(held());
  }
  std::thread worker([&] {
    for (auto& a : answers) a(true, "1");
  });
  // The main thread does not run its loop during the join, so respond must hand its answer over
  // without waiting for the main thread, or this would hang. The page gets the answers once
  // pumping starts again below.
  worker.join();
  ASSERT_TRUE(pump_until([&] { return run_js(view, "String(flood.length)") == "600"; }));
  EXPECT_EQ(run_js(view, "String(flood.filter((x) => x === 'ok').length)"), "512");
}

TEST_F(ShellPage, AnAnswerForAReloadedPageIsDropped) {
  WebKitWebView* view = shell->web_view("main");
  page_results();
  run_js(view, "window.late = 'waiting'; __ZELK__.core.invoke('hold').then((v) => { window.late = v; }); 'ok'");
  ASSERT_TRUE(pump_until([&] {
    std::lock_guard lock(mutex());
    return held().size() == 1;
  }));
  // Until the new page is there the old one still says done: only the new one can
  // say it again.
  run_js(view, "window.done = false; location.reload(); 'ok'");
  ASSERT_TRUE(pump_until([&] { return run_js(view, "String(window.done === true)") == "true"; }));
  std::function<void(bool, std::string)> answer;
  {
    std::lock_guard lock(mutex());
    answer = held().front();
    held().clear();
  }
  // This answers a call made by the page that is gone. The wait after it gives a wrongly delivered
  // answer time to show up.
  answer(true, "\"late\"");
  pump_for(300ms);
  // The old page had set this to "waiting", so "undefined" shows both that the page is new and
  // that the answer did not reach it.
  EXPECT_EQ(run_js(view, "String(window.late)"), "undefined");
  EXPECT_EQ(run_js(view, "String(window.results.storage)"), "v1/v2") << "the new page still works";
}

TEST_F(ShellPage, WindowLookupAndEventsNeverWaitForTheMainThread) {
  page_results();
  // The main thread is held in a posted job until the worker lets it go; a
  // lookup that waited for the main thread would never return.
  std::timed_mutex gate;
  std::atomic<bool> worker_done{false};
  std::atomic<bool> looked_up{false};
  std::atomic<bool> gate_timed_out{false};
  std::thread worker([&] {
    // The gate is taken before the job is posted, so the job is sure to find it locked and hold
    // the main thread there.
    std::unique_lock hold(gate);
    post([&] {
      // The limit turns a hang into a failure: if the worker's lookups waited for the main thread,
      // the job would give up after 5 seconds and set gate_timed_out, which the test checks at the
      // end.
      if (!gate.try_lock_for(5s)) {
        gate_timed_out = true;
        return;
      }
      gate.unlock();
    });
    std::this_thread::sleep_for(100ms);  // let the main thread enter the job
    looked_up = shell->has_window("main") && !shell->has_window("nobody") && shell->emit("ping2", "main", nullptr);
    hold.unlock();
    worker_done = true;
  });
  // Pumping here is what runs the posted job on the main thread. The 10 seconds are longer than
  // the job's own 5, so the job's time-out can happen and be reported first.
  ASSERT_TRUE(pump_until([&] { return worker_done.load(); }, 10s));
  worker.join();
  EXPECT_TRUE(looked_up);
  EXPECT_FALSE(gate_timed_out);
}

}  // namespace
}  // namespace zelk::shell
