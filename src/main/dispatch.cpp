/*
 * Turns a named call with JSON arguments into an answer sent through the call's `respond`. A
 * static table gives each command a kind and a maker; the maker binds the works into a job, which
 * decodes its arguments through `Args` and then runs the work. The kind picks the thread: the
 * caller's own, a runtime worker or the blocking pool. Decoding failures, empty works and
 * exceptions thrown by a job end as the error text of a failed answer, while an unknown name gets
 * no answer here and gives false.
 */
#include "main/dispatch.hpp"

#include <array>
#include <atomic>
#include <exception>
#include <memory>

#include "base/process_state.hpp"
#include "base/tasks.hpp"
#include "base/version.hpp"
#include "platform/languages.hpp"

namespace zelk::app {
namespace {

using ArgsPtr = std::shared_ptr<const std::optional<Json>>;

// Typed decoding of one argument by key, with the shell's texts.
class Args {
 public:
  // Stores references only: the command name and the arguments must outlive this object, so it is
  // built right beside the job call, from a `Call` still alive there.
  Args(const std::string& command, const std::optional<Json>& args) : command_(command), args_(args) {}

  Result<std::string> string(const char* key) const {
    const Json* v = ZELK_TRY(required(key));
    if (!v->is_string()) return invalid(key, invalid_type_text(*v, "a string"));
    return v->get<std::string>();
  }

  // Absent and null both give an empty value; a value of another type still fails instead of being
  // dropped.
  Result<OptString> opt_string(const char* key) const {
    const Json* v = ZELK_TRY(optional(key));
    if (!v) return OptString{};
    if (!v->is_string()) return invalid(key, invalid_type_text(*v, "a string"));
    return OptString{v->get<std::string>()};
  }

  Result<std::uint32_t> u32(const char* key) const {
    const Json* v = ZELK_TRY(required(key));
    auto n = json_to_u32(*v);
    if (!n) return invalid(key, n.error());
    return *n;
  }

  Result<std::optional<std::uint32_t>> opt_u32(const char* key) const {
    const Json* v = ZELK_TRY(optional(key));
    if (!v) return std::optional<std::uint32_t>{};
    auto n = json_to_u32(*v);
    if (!n) return invalid(key, n.error());
    return std::optional<std::uint32_t>{*n};
  }

  // A null gives an empty optional just as a missing key does, so the work cannot tell the two
  // apart.
  Result<std::optional<Json>> opt_value(const char* key) const {
    const Json* v = ZELK_TRY(optional(key));
    if (!v) return std::optional<Json>{};
    return std::optional<Json>{*v};
  }

  Result<settings::Launcher> launcher(const char* key) const {
    const Json* v = ZELK_TRY(required(key));
    auto l = settings::decode_launcher(*v);
    if (!l) return invalid(key, l.error());
    return *l;
  }

 private:
  // The pointer leads into `args_`; nothing is copied. With no arguments held, even an optional
  // key fails. Arguments that are not an object count as having no keys: a required one is
  // reported missing, an optional one gives a null pointer. A null that is present comes back as a
  // value, so `string("name")` on {"name": null} fails as a wrong type, not as a missing key.
  Result<const Json*> lookup(const char* key, bool required_key) const {
    if (!args_) {
      return fail("command " + command_ + " expected a value for key " + key +
                  " but the IPC call used a bytes payload");
    }
    const Json& obj = *args_;
    if (obj.is_object()) {
      auto it = obj.find(key);
      if (it != obj.end()) return &*it;
    }
    if (required_key) return fail("command " + command_ + " missing required key " + key);
    return nullptr;
  }
  Result<const Json*> required(const char* key) const { return lookup(key, true); }
  Result<const Json*> optional(const char* key) const {
    const Json* v = ZELK_TRY(lookup(key, false));
    if (v && v->is_null()) return nullptr;
    return v;
  }
  // Returns the bare error, which converts to whatever result type the decoder has. For key exe of
  // add_game the text begins "invalid args `exe` for command `add_game`: ".
  std::unexpected<std::string> invalid(const char* key, const std::string& cause) const {
    return fail(std::string("invalid args `") + key + "` for command `" + command_ + "`: " + cause);
  }

  const std::string& command_;
  const std::optional<Json>& args_;
};

// A success is sent as serialized JSON, a failure as its plain text without JSON quoting; the flag
// tells which.
void answer(const Call& call, const Reply& reply) {
  if (reply) call.respond(Answer{true, write_json(*reply)});
  else call.respond(Answer{false, reply.error()});
}

// A work that throws still answers its call, with the failure's description.
Reply run_guarded(const std::function<Reply()>& f) {
  try {
    return f();
  } catch (const std::exception& e) {
    return fail(std::string("task panicked: ") + e.what());
  } catch (...) {
    return fail("task panicked");
  }
}

Reply unavailable(const std::string& name) { return fail("commande indisponible : " + name); }

// A command's decoding + work, run where its kind says.
using Job = std::function<Reply(const Args&)>;

// `inline_` answers on the caller's thread before `dispatch_command` returns, so such work must be
// short; account_cancel thus takes effect without waiting for a pool thread. `task` runs on a
// runtime worker and must not wait long either. `blocking` hops from a worker to the blocking
// pool.
enum class Kind { inline_, task, blocking };

// Calling an empty `std::function` would throw, so it is tested first and the command reported as
// unavailable. Arguments are decoded before this, so a bad argument is reported ahead of an empty
// work.
template <class F, class... A>
Reply run_work(const std::string& name, const F& f, A&&... a) {
  if (!f) return unavailable(name);
  return f(std::forward<A>(a)...);
}

// `make` is a plain function pointer, so the maker lambda may capture nothing; the works reach it
// as its parameter at dispatch.
struct Command {
  const char* name;
  Kind kind;
  Job (*make)(const Works&);
};

// The table reads as one row per command; the formatter would break its macro apart.
// clang-format off
#define ZELK_CMD(NAME, KIND, BODY) \
  Command{#NAME, Kind::KIND, [](const Works& w) -> Job { return [&w](const Args& a) -> Reply { (void)a; BODY }; }}

// The row's name is both the text the page calls and the table key. The array size must equal the
// number of rows: a row too many does not compile, and a slot too many would hold a null name that
// `find_command` would read. In a row's body a comma must stand inside parentheses, since braces
// do not keep the preprocessor from splitting there. `ZELK_TRY` leaves the job at the first bad
// argument: add_game without name and exe reports only name.
const std::array<Command, 28>& table() {
  static const std::array<Command, 28> commands = {
      ZELK_CMD(launcher_settings, blocking, return run_work("launcher_settings", w.launcher_settings);),
      ZELK_CMD(set_launcher_settings, blocking, {
        auto s = ZELK_TRY(a.launcher("settings"));
        return run_work("set_launcher_settings", w.set_launcher_settings, std::move(s));
      }),
      ZELK_CMD(themes, blocking, return run_work("themes", w.themes);),
      ZELK_CMD(theme_css, blocking, return run_work("theme_css", w.theme_css);),
      ZELK_CMD(library, blocking, return run_work("library", w.library);),
      ZELK_CMD(library_state, blocking, return run_work("library_state", w.library_state);),
      ZELK_CMD(add_game, blocking, {
        auto name = ZELK_TRY(a.string("name"));
        auto exe = ZELK_TRY(a.string("exe"));
        auto cover = ZELK_TRY(a.opt_string("cover"));
        auto app = ZELK_TRY(a.opt_u32("app"));
        return run_work("add_game", w.add_game, std::move(name), std::move(exe), std::move(cover), app);
      }),
      ZELK_CMD(recognise_game, blocking, {
        auto exe = ZELK_TRY(a.string("exe"));
        return run_work("recognise_game", w.recognise_game, std::move(exe));
      }),
      ZELK_CMD(search_games, blocking, {
        auto name = ZELK_TRY(a.string("name"));
        return run_work("search_games", w.search_games, std::move(name));
      }),
      ZELK_CMD(choose_game, blocking, {
        auto id = ZELK_TRY(a.string("id"));
        auto app = ZELK_TRY(a.u32("app"));
        return run_work("choose_game", w.choose_game, std::move(id), app);
      }),
      ZELK_CMD(achievements, blocking, return run_work("achievements", w.achievements);),
      ZELK_CMD(notify_current, task, return run_work("notify_current", w.notify_current);),
      ZELK_CMD(test_notice, task, return run_work("test_notice", w.test_notice);),
      ZELK_CMD(remove_game, blocking, {
        auto id = ZELK_TRY(a.string("id"));
        return run_work("remove_game", w.remove_game, std::move(id));
      }),
      ZELK_CMD(set_game_cover, blocking, {
        auto id = ZELK_TRY(a.string("id"));
        auto cover = ZELK_TRY(a.string("cover"));
        return run_work("set_game_cover", w.set_game_cover, std::move(id), std::move(cover));
      }),
      ZELK_CMD(start_game, blocking, {
        auto id = ZELK_TRY(a.string("id"));
        return run_work("start_game", w.start_game, std::move(id));
      }),
      ZELK_CMD(pick_file, blocking, {
        auto kind = ZELK_TRY(a.string("kind"));
        auto title = ZELK_TRY(a.opt_string("title"));
        return run_work("pick_file", w.pick_file, std::move(kind), std::move(title));
      }),
      ZELK_CMD(update_check, blocking, return run_work("update_check", w.update_check);),
      ZELK_CMD(update_install, blocking, return run_work("update_install", w.update_install);),
      ZELK_CMD(account_state, blocking, return run_work("account_state", w.account_state);),
      ZELK_CMD(account_sign_in, blocking, return run_work("account_sign_in", w.account_sign_in);),
      ZELK_CMD(account_site, blocking, return run_work("account_site", w.account_site);),
      ZELK_CMD(account, blocking, {
        auto action = ZELK_TRY(a.string("action"));
        auto who = ZELK_TRY(a.opt_string("who"));
        auto data = ZELK_TRY(a.opt_value("data"));
        return run_work("account", w.account, std::move(action), std::move(who), std::move(data));
      }),
      ZELK_CMD(discord_state, inline_, return Json(discord_status_text());),
      ZELK_CMD(ui_languages, inline_, {
        Json list = Json::array();
        for (auto& l : platform::preferred_languages()) list.push_back(l);
        return list;
      }),
      ZELK_CMD(zelk_version, inline_, return Json(std::string(program_version));),
      ZELK_CMD(account_cancel, inline_, {
        raise_sign_in_generation();
        return Json(nullptr);
      }),
      ZELK_CMD(open, inline_, {
        auto target = ZELK_TRY(a.string("target"));
        return run_work("open", w.open, std::move(target));
      }),
  };
  // clang-format on
  return commands;
}

#undef ZELK_CMD

// Exact, case-sensitive match by linear scan. The pointer stays valid, as the table is static and
// constant.
const Command* find_command(std::string_view name) {
  for (const Command& c : table())
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// Built on the first call from the dispatch table itself, so the list cannot drift from what is
// dispatched; the order is the table's.
const std::vector<std::string>& command_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const Command& c : table()) v.emplace_back(c.name);
    return v;
  }();
  return names;
}

// On false nothing has been sent, and replying is left to the caller. `works` is kept by reference
// in jobs that may run after this returns, so it must outlive every spawned task.
bool dispatch_command(Call call, const Works& works) {
  const Command* command = find_command(call.name);
  if (!command) return false;
  Job job = command->make(works);
  if (command->kind == Kind::inline_) {
    Args args(call.name, call.args);
    answer(call, run_guarded([&] { return job(args); }));
    return true;
  }
  // Both pool callbacks need the call after this function has returned, so they share its
  // ownership. `Args` is built inside the tasks because it must refer to this moved copy, not to
  // the emptied `call`.
  auto shared = std::make_shared<Call>(std::move(call));
  const bool blocking = command->kind == Kind::blocking;
  TaskRuntime::instance().spawn([shared, job = std::move(job), blocking] {
    if (!blocking) {
      Args args(shared->name, shared->args);
      answer(*shared, run_guarded([&] { return job(args); }));
      return;
    }
    // Decoding is cheap; the whole job runs on the blocking pool so that no worker
    // thread waits for files, processes or the network. The pool's own panic
    // report answers only when the guarded job could not (it never does today).
    auto answered = std::make_shared<std::atomic<bool>>(false);
    TaskRuntime::instance().spawn_blocking(
        [shared, job, answered] {
          Args args(shared->name, shared->args);
          Reply reply = run_guarded([&] { return job(args); });
          // Set before answering: should sending the answer throw, the panic callback finds the
          // flag set and does not respond a second time.
          answered->store(true);
          answer(*shared, reply);
        },
        [shared, answered](std::string panic) {
          // Responds only when the job never reached its own answer; `exchange` tests and claims
          // the flag in one step.
          if (!answered->exchange(true)) shared->respond(Answer{false, std::move(panic)});
        });
  });
  return true;
}

}  // namespace zelk::app
