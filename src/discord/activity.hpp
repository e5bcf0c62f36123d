#pragma once
// The SET_ACTIVITY request that shows or clears the game being played.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "platform/local_socket.hpp"

namespace zelk::discord {

struct DiscordActivity {
  std::string details;      // the game's name
  std::uint64_t start = 0;  // Unix seconds when it was started
  bool operator==(const DiscordActivity&) const = default;
};

struct DiscordConnection {
  std::string app_id;
  std::optional<DiscordActivity> last_sent;
  platform::LocalSocket pipe;
  // Cleared for the rest of the connection once Discord refuses the member.
  bool send_display_type = true;
};

// `now` is Unix seconds, `pid` this process's id; members in ascending key order.
Json build_activity_frame(const std::optional<DiscordActivity>& activity, bool send_display_type, std::uint64_t now,
                          long pid);

// True when every write and read succeeded; Discord's own refusal is not a failure.
bool set_activity(DiscordConnection& connection, const std::optional<DiscordActivity>& activity);

}  // namespace zelk::discord
