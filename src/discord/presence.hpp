#pragma once
// The Discord presence: once a second, the game started from the library is shown
// in the local Discord client, and a status text tells the page how that goes.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "base/clock.hpp"
#include "discord/activity.hpp"

namespace zelk::discord {

// Where Discord's sockets may lie, in the order they are tried: for each index 0
// to 9, the folder itself, then Flatpak's and Snap's sub-folders.
std::vector<std::filesystem::path> discord_socket_paths(const std::filesystem::path& folder);

struct PresencePorts {
  std::filesystem::path data_folder;    // the launcher settings are read from here
  std::filesystem::path socket_folder;  // see discord_socket_paths
  Clock* clock = nullptr;
  // The game being played, or nothing; clears the record of a game that ended.
  std::function<std::optional<DiscordActivity>()> wanted_activity;
  std::chrono::milliseconds io_limit{5000};
};

class DiscordPresence {
 public:
  explicit DiscordPresence(PresencePorts ports);
  // One pass of the thread, without its sleep.
  void pass();
  bool connected() const { return connection_.has_value(); }

 private:
  void close_connection();
  void attempt(const std::string& app_id);

  PresencePorts ports_;
  std::optional<DiscordConnection> connection_;
  std::chrono::steady_clock::time_point next_attempt_;
};

// The thread body: passes one second apart, for the life of the process.
void discord_thread(const std::filesystem::path& data_folder);

}  // namespace zelk::discord
