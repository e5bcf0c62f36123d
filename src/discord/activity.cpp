/*
 * Builds the request that shows or clears a game in Discord and sends it over an open connection,
 * waiting for one answer per request. set_activity drives it: exchange builds the frame, writes
 * it, then reads a single frame back. The connection's send_display_type flag carries over between
 * calls, so a refusal met once shapes the later requests on that connection.
 */
#include "discord/activity.hpp"

#include <unistd.h>

#include "base/clock.hpp"
#include "discord/frames.hpp"

namespace zelk::discord {
namespace {

// One request and its answer; nothing when the write or the read failed.
std::optional<Json> exchange(DiscordConnection& connection, const std::optional<DiscordActivity>& activity) {
  const Json request =
      build_activity_frame(activity, connection.send_display_type, unix_seconds_now(), static_cast<long>(::getpid()));
  if (!write_frame(connection.pipe, frame_opcode, request)) return std::nullopt;
  auto answer = read_frame(connection.pipe);
  if (!answer) return std::nullopt;
  return std::move(answer->payload);
}

bool is_error_answer(const Json& answer) {
  if (!answer.is_object()) return false;
  auto evt = answer.find("evt");
  return evt != answer.end() && evt->is_string() && evt->get_ref<const std::string&>() == "ERROR";
}

}  // namespace

Json build_activity_frame(const std::optional<DiscordActivity>& activity, bool send_display_type, std::uint64_t now,
                          long pid) {
  Json args = Json::object();
  if (activity) {
    Json a = Json::object();
    a["details"] = activity->details;
    if (send_display_type) a["status_display_type"] = 2;
    a["timestamps"] = Json{{"start", activity->start}};
    a["type"] = 0;
    args["activity"] = std::move(a);
  } else {
    // An explicit null, rather than a missing member, marks the request that clears the game.
    args["activity"] = nullptr;
  }
  args["pid"] = pid;
  Json request = Json::object();
  request["args"] = std::move(args);
  request["cmd"] = "SET_ACTIVITY";
  request["nonce"] = std::to_string(now) + "-" + std::to_string(pid);
  return request;
}

bool set_activity(DiscordConnection& connection, const std::optional<DiscordActivity>& activity) {
  const bool had_display_type = connection.send_display_type;
  auto answer = exchange(connection, activity);
  if (!answer) return false;
  // An error answer to a request without the status member still returns true, since the socket
  // itself worked.
  if (!had_display_type || !is_error_answer(*answer)) return true;
  // Older clients refuse the status member: drop it for this connection and ask once more.
  connection.send_display_type = false;
  return exchange(connection, activity).has_value();
}

}  // namespace zelk::discord
