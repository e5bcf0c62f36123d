/*
 * Checks the path of a page command from its name and JSON arguments to its answer. Most tests
 * fill a Works table with small functions, send a Call through dispatch_command and look at the
 * Answer that comes back, and the invoke helpers turn that callback into a value with a time
 * limit. The functions in recording_works echo what they received, so one comparison of texts
 * covers both the decoding and the choice of entry. Other tests leave entries empty, make them
 * throw or make them wait for each other. Some commands answer from state shared by the whole
 * process, so tests that change it compare with an earlier value or put it back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/process_state.hpp"
#include "main/dispatch.hpp"

namespace zelk::app {
namespace {

using namespace std::chrono_literals;

// An absent value shows as a bare dash and a present one in quotes, so an empty string, shown as
// "", cannot be taken for a missing one.
std::string show(const OptString& s) { return s ? "\"" + *s + "\"" : "-"; }
std::string show(const std::optional<std::uint32_t>& n) { return n ? std::to_string(*n) : "-"; }
std::string show(const std::optional<Json>& j) { return j ? write_json(*j) : "-"; }

// Every entry answers with a text naming what it received.
Works recording_works() {
  Works w;
  // The echo is a JSON string, so it arrives in the answer's body with quotes around it and inner
  // quotes escaped: an empty cover reads \"\" there. Each entry captures this helper by copy,
  // because the table outlives the function.
  auto said = [](std::string s) -> Reply { return Json(std::move(s)); };
  w.launcher_settings = [=] { return said("launcher_settings"); };
  // The settings are written back in full, so the echo also shows the defaults that filled the
  // fields the caller left out.
  w.set_launcher_settings = [=](settings::Launcher l) {
    return said("set_launcher_settings " + write_json(settings::launcher_to_json(l)));
  };
  w.themes = [=] { return said("themes"); };
  w.theme_css = [=] { return said("theme_css"); };
  w.library = [=] { return said("library"); };
  w.library_state = [=] { return said("library_state"); };
  // Optional parameters mark the keys that may be missing or null; the plain ones must be present
  // and of the right type, or the entry is not reached.
  w.add_game = [=](std::string name, std::string exe, OptString cover, std::optional<std::uint32_t> app) {
    return said("add_game " + name + " " + exe + " " + show(cover) + " " + show(app));
  };
  w.recognise_game = [=](std::string exe) { return said("recognise_game " + exe); };
  w.search_games = [=](std::string name) { return said("search_games " + name); };
  w.choose_game = [=](std::string id, std::uint32_t app) {
    return said("choose_game " + id + " " + std::to_string(app));
  };
  w.achievements = [=] { return said("achievements"); };
  w.notify_current = [=] { return said("notify_current"); };
  w.test_notice = [=] { return said("test_notice"); };
  w.remove_game = [=](std::string id) { return said("remove_game " + id); };
  w.set_game_cover = [=](std::string id, std::string cover) { return said("set_game_cover " + id + " " + cover); };
  w.start_game = [=](std::string id) { return said("start_game " + id); };
  w.pick_file = [=](std::string kind, OptString title) { return said("pick_file " + kind + " " + show(title)); };
  w.update_check = [=] { return said("update_check"); };
  w.update_install = [=] { return said("update_install"); };
  w.account_state = [=] { return said("account_state"); };
  w.account_sign_in = [=] { return said("account_sign_in"); };
  w.account_site = [=] { return said("account_site"); };
  w.account = [=](std::string action, OptString who, std::optional<Json> data) {
    return said("account " + action + " " + show(who) + " " + show(data));
  };
  w.open = [=](std::string target) { return said("open " + target); };
  return w;
}

// When handled is false the other two fields keep their initial values and mean nothing.
struct Outcome {
  bool handled = false;
  Answer answer;
  std::thread::id answered_on;
};

// Arguments of nullopt stand for a call whose payload was bytes and not JSON.
Outcome invoke(const Works& works, const std::string& name, std::optional<Json> args) {
  // Shared with the callback, so an answer that comes after the time limit still finds its promise
  // once this function has returned.
  auto promise = std::make_shared<std::promise<std::pair<Answer, std::thread::id>>>();
  auto future = promise->get_future();
  Call call{name, std::move(args), [promise](Answer a) {
              // The thread id is read inside the callback: it names the thread that delivered the
              // answer, which the tests compare with their own.
              promise->set_value({std::move(a), std::this_thread::get_id()});
            }};
  Outcome out;
  out.handled = dispatch_command(std::move(call), works);
  // A name the table does not know gets no answer through the callback, so waiting for one would
  // only run into the time limit.
  if (!out.handled) return out;
  if (future.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << name << " never answered";
    return out;
  }
  auto [answer, thread] = future.get();
  out.answer = std::move(answer);
  out.answered_on = thread;
  return out;
}

Outcome invoke(const Works& works, const std::string& name, const char* args_json = "{}") {
  // The text is dereferenced without a check, so callers must pass valid JSON. Naming the optional
  // type selects the overload above.
  return invoke(works, name, std::optional<Json>(*parse_json(args_json)));
}

// Each row is decoded on its own terms. For a u32, 4294967295 passes and 4294967296 does not, and
// 5.0 is refused as a floating point although it is whole. Null counts as absent for an optional
// key but as a wrong type for a required string. Settings may also come as an array, matched to
// the fields by position: [false] sets only intro, a third value of true fails because
// notice_place is a string, and nine values are too many for eight fields.
TEST(Dispatch, DecodesArgumentsByTheTableOrRefusesWithTheShellTexts) {
  static const Works works = recording_works();
  struct Case {
    const char* command;
    const char* args;
    bool ok;
    // For a good answer this is JSON text, quotes included; for a refusal it is the bare message.
    const char* body;
  } cases[] = {
      {"choose_game", R"({"id":"a","app":4294967295})", true, R"("choose_game a 4294967295")"},
      {"choose_game", R"({"id":"a","app":0})", true, R"("choose_game a 0")"},
      {"choose_game", R"({"id":"a","app":5.0})", false,
       "invalid args `app` for command `choose_game`: invalid type: floating point `5.0`, expected u32"},
      {"choose_game", R"({"id":"a","app":-1})", false,
       "invalid args `app` for command `choose_game`: invalid value: integer `-1`, expected u32"},
      {"choose_game", R"({"id":"a","app":4294967296})", false,
       "invalid args `app` for command `choose_game`: invalid value: integer `4294967296`, expected u32"},
      {"choose_game", R"({"id":"a","app":1e3})", false,
       "invalid args `app` for command `choose_game`: invalid type: floating point `1000.0`, expected u32"},
      {"choose_game", R"({"id":"a","app":"5"})", false,
       "invalid args `app` for command `choose_game`: invalid type: string \"5\", expected u32"},
      {"choose_game", R"({"id":"a"})", false, "command choose_game missing required key app"},
      // The first argument of the table fails first.
      {"choose_game", R"({"app":-1})", false, "command choose_game missing required key id"},
      {"choose_game", R"({"id":null,"app":1})", false,
       "invalid args `id` for command `choose_game`: invalid type: null, expected a string"},
      {"add_game", R"({"name":"N","exe":"/g","app":null})", true, R"("add_game N /g - -")"},
      {"add_game", R"({"name":"N","exe":"/g","cover":""})", true, R"("add_game N /g \"\" -")"},
      {"add_game", R"({"name":"N","exe":"/g","cover":null,"app":7,"extra":[1]})", true, R"("add_game N /g - 7")"},
      {"add_game", R"({"name":"N","exe":"/g","cover":5})", false,
       "invalid args `cover` for command `add_game`: invalid type: integer `5`, expected a string"},
      {"add_game", R"({"name":"N","exe":true})", false,
       "invalid args `exe` for command `add_game`: invalid type: boolean `true`, expected a string"},
      {"add_game", R"({"exe":"/g"})", false, "command add_game missing required key name"},
      {"recognise_game", R"({"exe":"/g/a b"})", true, R"("recognise_game /g/a b")"},
      {"search_games", R"({"name":["x"]})", false,
       "invalid args `name` for command `search_games`: invalid type: sequence, expected a string"},
      {"set_game_cover", R"({"id":"a"})", false, "command set_game_cover missing required key cover"},
      {"pick_file", R"({"kind":"exe","title":null})", true, R"("pick_file exe -")"},
      {"pick_file", R"({"kind":"image","title":"  T  "})", true, R"("pick_file image \"  T  \"")"},
      {"account", R"({"action":"me","data":{"b":1,"a":[null]}})", true, R"("account me - {\"b\":1,\"a\":[null]}")"},
      {"account", R"({"action":"ask","who":"x","data":null})", true, R"("account ask \"x\" -")"},
      {"account", R"({"action":"ask","who":{}})", false,
       "invalid args `who` for command `account`: invalid type: map, expected a string"},
      {"set_launcher_settings", R"({"settings":{"discord":true,"junk":{}}})", true,
       R"("set_launcher_settings {\"intro\":true,\"sounds\":true,\"notice_place\":\"right\",\"notice_size\":\"medium\",\"hover\":true,\"discord\":true,\"discord_app\":\"\",\"theme\":\"zelk\"}")"},
      {"set_launcher_settings", R"({"settings":[false]})", true,
       R"("set_launcher_settings {\"intro\":false,\"sounds\":true,\"notice_place\":\"right\",\"notice_size\":\"medium\",\"hover\":true,\"discord\":false,\"discord_app\":\"\",\"theme\":\"zelk\"}")"},
      {"set_launcher_settings", R"({"settings":"x"})", false,
       "invalid args `settings` for command `set_launcher_settings`: invalid type: string \"x\", expected struct "
       "Launcher"},
      {"set_launcher_settings", R"({"settings":null})", false,
       "invalid args `settings` for command `set_launcher_settings`: invalid type: null, expected struct Launcher"},
      {"set_launcher_settings", R"({"settings":[true,true,"a","b",true,true,"1","t",true]})", false,
       "invalid args `settings` for command `set_launcher_settings`: invalid length 9, expected fewer elements in "
       "array"},
      {"set_launcher_settings", R"({"settings":{"intro":"no"}})", false,
       "invalid args `settings` for command `set_launcher_settings`: invalid type: string \"no\", expected a boolean"},
      {"set_launcher_settings", R"({"settings":[true,true,true]})", false,
       "invalid args `settings` for command `set_launcher_settings`: invalid type: boolean `true`, expected a string"},
      {"set_launcher_settings", "{}", false, "command set_launcher_settings missing required key settings"},
      {"open", R"({"target":"themes"})", true, R"("open themes")"},
      {"open", "{}", false, "command open missing required key target"},
      // Arguments that are not an object name no key at all.
      {"remove_game", R"(["a"])", false, "command remove_game missing required key id"},
      {"library", R"({"ignored":1})", true, R"("library")"},
  };
  for (const auto& c : cases) {
    auto out = invoke(works, c.command, c.args);
    // Refused arguments still count as handled: the command was found and an answer was given.
    ASSERT_TRUE(out.handled) << c.command;
    EXPECT_EQ(out.answer.ok, c.ok) << c.command << " " << c.args << " -> " << out.answer.body;
    EXPECT_EQ(out.answer.body, c.body) << c.command << " " << c.args;
  }
}

TEST(Dispatch, BytesPayloadIsRefusedWhereAKeyIsNeeded) {
  static const Works works = recording_works();
  // start_game needs an id, and a bytes payload has no keys to look in, so the refusal has a text
  // of its own, apart from the one for a missing key.
  auto out = invoke(works, "start_game", std::nullopt);
  EXPECT_FALSE(out.answer.ok);
  EXPECT_EQ(out.answer.body, "command start_game expected a value for key id but the IPC call used a bytes payload");
  // A command without arguments never looks at them.
  EXPECT_EQ(invoke(works, "themes", std::nullopt).answer.body, R"("themes")");
}

TEST(Dispatch, MatchesTheCommandNamesExactly) {
  static const Works works = recording_works();
  // The twenty-seven of the page's first build, and library_state.
  ASSERT_EQ(command_names().size(), 28u);
  // The ends are pinned as well as the count, so a command added before the first or after the
  // last shows up here.
  EXPECT_EQ(command_names().front(), "launcher_settings");
  EXPECT_EQ(command_names().back(), "open");
  // Sent with an empty object, many of these are refused for a missing key; only whether the name
  // was recognised matters.
  for (const auto& name : command_names()) EXPECT_TRUE(invoke(works, name).handled) << name;
  // Near misses in case, spaces and length: a lookup that trimmed, folded case or matched by
  // prefix would accept one of them.
  for (const char* name : {"Library", " library", "library ", "", "zelk_versio", "set_launcher_settings2"}) {
    EXPECT_FALSE(invoke(works, name).handled) << name;
  }
  // The dispatcher only returns false for an unknown name; the text for the page is made by this
  // separate function.
  EXPECT_EQ(not_found_text("Library"), "Command Library not found");
}

TEST(Dispatch, EmptyEntriesSayTheCommandIsNotAvailable) {
  // A default Works holds only empty functions. Calling one would throw std::bad_function_call, so
  // the dispatcher has to notice the gap and answer with a text of its own.
  static const Works empty;
  for (const auto& name : command_names()) {
    // These four need no entry in Works; the next test has them answer from an empty table.
    if (name == "discord_state" || name == "ui_languages" || name == "zelk_version" || name == "account_cancel")
      continue;
    // Decoding still comes first: give every key a command may need.
    auto out = invoke(
        empty, name,
        R"({"settings":{},"name":"n","exe":"e","id":"i","app":1,"cover":"c","kind":"k","action":"a","target":"t"})");
    EXPECT_FALSE(out.answer.ok) << name;
    EXPECT_EQ(out.answer.body, "commande indisponible : " + name);
  }
}

TEST(Dispatch, InlineCommandsAnswerAtOnceOnTheCallingThread) {
  static const Works empty;
  auto version = invoke(empty, "zelk_version");
  EXPECT_EQ(version.answer.body, R"("0.19.14")");
  // The same thread asked and answered, so no worker took part.
  EXPECT_EQ(version.answered_on, std::this_thread::get_id());

  EXPECT_EQ(invoke(empty, "discord_state").answer.body, R"("off")");
  set_discord_status("showing");
  EXPECT_EQ(invoke(empty, "discord_state").answer.body, R"("showing")");
  // The status is shared by the process, so it goes back to the "off" that the first check of this
  // test relies on.
  set_discord_status("off");

  // Other tests may have moved this counter already, for instance by invoking every command, so
  // only the step of one is checked.
  const auto before = sign_in_generation();
  EXPECT_EQ(invoke(empty, "account_cancel").answer.body, "null");
  EXPECT_EQ(sign_in_generation(), before + 1);

  auto languages = parse_json(invoke(empty, "ui_languages").answer.body);
  // A failed parse is tested first, because the right-hand side and the next line both dereference
  // the result.
  ASSERT_TRUE(languages && languages->is_array());
  EXPECT_FALSE(languages->empty());
}

TEST(Dispatch, TaskCommandsRunOffTheCallingThreadAndRepliesAreCompact) {
  Works works;
  works.library = [] {
    Json j = Json::object();
    // "zeta" goes in before "alpha" on purpose: the reply must keep the order of insertion, where
    // a sorted object would swap them. The expected text also has no spaces and leaves "é"
    // unescaped.
    j["zeta"] = 1;
    j["alpha"] = Json::array({"é", nullptr, 2.5});
    return Reply(j);
  };
  works.test_notice = [] { return Reply(Json(nullptr)); };
  auto lib = invoke(works, "library");
  EXPECT_EQ(lib.answer.body, R"({"zeta":1,"alpha":["é",null,2.5]})");
  // The work must not hold up the thread that dispatched it, so the answer has to come from
  // another one.
  EXPECT_NE(lib.answered_on, std::this_thread::get_id());
  auto notice = invoke(works, "test_notice");
  EXPECT_EQ(notice.answer.body, "null");
  EXPECT_NE(notice.answered_on, std::this_thread::get_id());
}

TEST(Dispatch, AWorkThatThrowsStillAnswersWithAnError) {
  Works works;
  works.library = []() -> Reply { throw std::runtime_error("boom"); };
  works.notify_current = []() -> Reply { throw std::runtime_error("bang"); };
  // An int is not a std::exception and has no what(), so the answer can carry only the general
  // text, without a colon and detail.
  works.open = [](std::string) -> Reply { throw 7; };
  auto blocking = invoke(works, "library");
  EXPECT_FALSE(blocking.answer.ok);
  EXPECT_EQ(blocking.answer.body, "task panicked: boom");
  EXPECT_EQ(invoke(works, "notify_current").answer.body, "task panicked: bang");
  EXPECT_EQ(invoke(works, "open", R"({"target":"themes"})").answer.body, "task panicked");
  // The dispatcher goes on serving.
  works.library = [] { return Reply(Json(1)); };
  // The same command is sent again with a new entry, which shows that the earlier exception did
  // not end the service. The entry is replaced only after the earlier answers have arrived.
  EXPECT_EQ(invoke(works, "library").answer.body, "1");
}

TEST(Dispatch, BlockingWorksRunSideBySide) {
  // Each start_game waits until all of them are inside their work at once; a
  // pool that queued them would never get there.
  constexpr int calls = 12;
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  Works works;
  // Everything is captured by reference, so the counter, the mutex and the condition variable are
  // the same for all twelve calls.
  works.start_game = [&](std::string id) -> Reply {
    std::unique_lock lock(m);
    // Counted before waiting, so the twelfth arrival makes the condition true and its notify wakes
    // the eleven others.
    ++inside;
    cv.notify_all();
    // The wait lets go of the mutex, which is how the next call gets in to be counted. With fewer
    // than twelve inside after ten seconds it gives up, and the reply becomes the error "alone".
    bool all = cv.wait_for(lock, 10s, [&] { return inside >= calls; });
    return all ? Reply(Json(id)) : Reply(fail("alone"));
  };
  std::vector<std::future<Answer>> answers;
  // All calls go out before any answer is awaited. The invoke helper would wait for the first one,
  // which would then stay alone until its time ran out, so dispatch_command is called directly.
  for (int i = 0; i < calls; ++i) {
    auto p = std::make_shared<std::promise<Answer>>();
    answers.push_back(p->get_future());
    Json args = {{"id", std::to_string(i)}};
    ASSERT_TRUE(dispatch_command(Call{"start_game", args, [p](Answer a) { p->set_value(std::move(a)); }}, works));
  }
  for (int i = 0; i < calls; ++i) {
    // Twice as long as the wait inside the work, so a call left alone is reported by its own error
    // and not as a missing answer.
    ASSERT_EQ(answers[i].wait_for(20s), std::future_status::ready);
    auto a = answers[i].get();
    EXPECT_TRUE(a.ok) << a.body;
    // Call 3 must get "3" back, quotes included: with so many at once, this shows that each answer
    // reached its own caller.
    EXPECT_EQ(a.body, "\"" + std::to_string(i) + "\"");
  }
}

}  // namespace
}  // namespace zelk::app
