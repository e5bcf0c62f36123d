/*
 * Repeats one cycle: report to the account server, act on the answer, then wait. State kept
 * between passes decides what is sent: the game is named only after an answer has allowed it, the
 * page hears only of a changed request count, and the games list goes out only when due and
 * different. The wake flag is atomic so that code on other threads can cut the wait short.
 */
#include "account/presence.hpp"

#include "account/requests.hpp"
#include "account/share.hpp"
#include "account/token.hpp"
#include "playtime/tracker.hpp"

namespace zelk::account {
namespace {

const Json* member(const Json& answer, const char* key) {
  if (!answer.is_object()) return nullptr;
  auto it = answer.find(key);
  return it == answer.end() ? nullptr : &*it;
}

// A JSON integer from 0 to 2^64-1; 0 for anything else.
std::uint64_t request_count(const Json& answer) {
  const Json* v = member(answer, "requests");
  if (!v) return 0;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return 0;
}

}  // namespace

std::atomic<bool>& presence_wake() {
  static std::atomic<bool> flag{false};
  return flag;
}

AccountPresence::AccountPresence(PresencePorts ports) : ports_(std::move(ports)) {}

void AccountPresence::pass() {
  const AccountConfig& config = *ports_.config;
  for (;;) {
    if (!read_token(config)) {
      // Signed out: clearing both lets the next sign-in start afresh, with no game named and the
      // list due at once.
      last_share_.reset();
      show_game_ = false;
      return;
    }
    std::string playing;
    if (show_game_ && ports_.tracked_game) {
      if (auto name = ports_.tracked_game()) playing = std::move(*name);
    }
    Json body = Json::object();
    body["playing"] = playing;
    auto answer = account_request(config, "POST", "presence", body);
    if (!answer) return;

    const Json* show = member(*answer, "show_playing");
    const bool show_playing = show && show->is_boolean() && show->get<bool>();
    if (show_playing && !show_game_) {
      // A second report follows at once, naming the game.
      show_game_ = true;
      // Happens at most once per pass, since show_game_ is now true and the test above cannot hold
      // again.
      continue;
    }
    show_game_ = show_playing;

    const std::uint64_t requests = request_count(*answer);
    // The count starts at 0, so a first answer without requests emits nothing; going from 0 to 2
    // emits once, and a further 2 stays silent.
    if (requests != known_requests_ && ports_.app) ports_.app->emit("zelk-account", "main", Json(requests));
    known_requests_ = requests;

    if (!is_positive_i64(member(*answer, "share"))) return;
    const auto now = ports_.clock->monotonic();
    // The cast drops fractions: 599.9 s counts as 599 and is too early, 600 s is due.
    if (last_share_ && std::chrono::duration_cast<std::chrono::seconds>(now - last_share_->at) < share_interval) return;
    Json list = ports_.game_share ? ports_.game_share() : Json::object();
    if (last_share_ && last_share_->list == list) {
      // Unchanged list: nothing is sent, but the time is renewed, so the next comparison waits
      // another full interval.
      last_share_ = LastShare{ports_.clock->monotonic(), std::move(list)};
      return;
    }
    if (!account_request(config, "POST", "jeux", list)) {
      // With no record left, the next pass tries again without waiting out the interval.
      last_share_.reset();
      return;
    }
    last_share_ = LastShare{ports_.clock->monotonic(), std::move(list)};
    return;
  }
}

void AccountPresence::wait(Sleeper& sleeper) {
  const auto begin = ports_.clock->monotonic();
  for (;;) {
    if (ports_.clock->monotonic() - begin >= presence_interval) return;
    // Tested before the first sleep, so a flag set during the pass ends the wait at once.
    if (presence_wake().exchange(false)) return;
    sleeper.sleep_for(std::chrono::seconds(1));
  }
}

void account_thread(AppHandle& app, const std::filesystem::path& data_folder) {
  PresencePorts ports;
  ports.config = &account_config();
  ports.app = &app;
  ports.clock = &system_clock();
  ports.tracked_game = [] { return playtime::tracked_game(); };
  ports.game_share = [data_folder] { return build_game_share(data_folder); };
  AccountPresence presence(std::move(ports));
  for (;;) {
    presence.pass();
    presence.wait(real_sleeper());
  }
}

}  // namespace zelk::account
