/*
 * Keeps one connection to a local Discord client in step with the launcher settings and the
 * running game. discord_thread calls pass once a second; pass reads the settings afresh, closes or
 * opens the connection as needed, then sends the wanted activity only when it differs from
 * last_sent. next_attempt_ holds back new connections after a failure, so an absent client isn't
 * probed in every pass. The class takes no lock, so a single thread has to own it.
 */
#include "discord/presence.hpp"

#include <algorithm>

#include "base/process_state.hpp"
#include "base/text.hpp"
#include "discord/frames.hpp"
#include "library/session.hpp"
#include "platform/local_socket.hpp"
#include "settings/launcher.hpp"

namespace zelk::discord {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto retry_after_absent = 15s;
constexpr auto retry_after_refused = 60s;

bool is_app_id(std::string_view id) {
  // The empty id needs its own test, because all_of is true for an empty range.
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_ready_answer(const Frame& answer) {
  if (answer.opcode != frame_opcode || !answer.payload.is_object()) return false;
  auto evt = answer.payload.find("evt");
  return evt != answer.payload.end() && evt->is_string() && evt->get_ref<const std::string&>() == "READY";
}

std::optional<DiscordActivity> session_activity() {
  auto session = library::running_session();
  if (!session) return std::nullopt;
  return DiscordActivity{session->name, session->started};
}

}  // namespace

std::vector<fs::path> discord_socket_paths(const fs::path& folder) {
  std::vector<fs::path> out;
  for (int index = 0; index <= 9; ++index) {
    const std::string name = "discord-ipc-" + std::to_string(index);
    out.push_back(folder / name);
    out.push_back(folder / "app" / "com.discordapp.Discord" / name);
    out.push_back(folder / "snap.discord" / name);
  }
  return out;
}

DiscordPresence::DiscordPresence(PresencePorts ports) : ports_(std::move(ports)) {
  if (!ports_.clock) ports_.clock = &system_clock();
  if (!ports_.wanted_activity) ports_.wanted_activity = session_activity;
  // Due at once, so the first pass may already connect.
  next_attempt_ = ports_.clock->monotonic();
}

// Clears the shown game before the pipe is dropped; the result is ignored because the connection
// ends either way.
void DiscordPresence::close_connection() {
  if (!connection_) return;
  (void)set_activity(*connection_, std::nullopt);
  connection_.reset();
}

void DiscordPresence::attempt(const std::string& app_id) {
  Json handshake = Json::object();
  handshake["client_id"] = app_id;
  handshake["v"] = 1;
  for (const fs::path& path : discord_socket_paths(ports_.socket_folder)) {
    auto pipe = platform::connect_local_socket(path, ports_.io_limit);
    if (!pipe) continue;
    if (!write_frame(*pipe, handshake_opcode, handshake)) continue;
    auto answer = read_frame(*pipe);
    if (!answer) continue;
    if (!is_ready_answer(*answer)) {
      // A client answered but said no: the later sockets are not tried now.
      set_discord_status("refused");
      // The clock is read again here because the exchanges above may have taken time; the wait
      // counts from the answer.
      next_attempt_ = ports_.clock->monotonic() + retry_after_refused;
      return;
    }
    connection_.emplace();
    connection_->app_id = app_id;
    connection_->pipe = std::move(*pipe);
    set_discord_status("ready");
    return;
  }
  set_discord_status("no_discord");
  next_attempt_ = ports_.clock->monotonic() + retry_after_absent;
}

void DiscordPresence::pass() {
  const settings::Launcher launcher = settings::load_launcher_settings(ports_.data_folder);
  const std::string app_id = text::trim_white_space(launcher.discord_app);
  if (!launcher.discord) {
    close_connection();
    set_discord_status("off");
    return;
  }
  if (!is_app_id(app_id)) {
    close_connection();
    set_discord_status("no_id");
    return;
  }
  // The app id is told only in the handshake, so a changed id needs a new connection, which the
  // next line may open in this same pass.
  if (connection_ && connection_->app_id != app_id) close_connection();
  if (!connection_ && ports_.clock->monotonic() >= next_attempt_) attempt(app_id);

  // Polled in every pass, so an ended game's record is cleared while Discord is absent too.
  const std::optional<DiscordActivity> wanted = ports_.wanted_activity();
  // A new connection has an empty last_sent, so with no game running nothing is sent and the
  // status stays "ready".
  if (!connection_ || wanted == connection_->last_sent) return;
  if (!set_activity(*connection_, wanted)) {
    // No clear on a broken socket.
    connection_.reset();
    set_discord_status("no_discord");
    next_attempt_ = ports_.clock->monotonic() + retry_after_absent;
    return;
  }
  // Recorded even when Discord answered with an error, since set_activity reports only socket
  // failures; the same activity isn't repeated every second.
  connection_->last_sent = wanted;
  set_discord_status(wanted ? "showing" : "ready");
}

void discord_thread(const fs::path& data_folder) {
  DiscordPresence presence({data_folder, platform::runtime_socket_folder(), &system_clock(), {}});
  for (;;) {
    presence.pass();
    real_sleeper().sleep_for(1s);
  }
}

}  // namespace zelk::discord
