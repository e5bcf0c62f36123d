#pragma once
// The presence thread "zelk-account": while a token is stored, it tells the
// account server about once a minute (or at once when woken) that the program is
// open and, when the member lets friends see it, which game is played; it tells
// the page when the number of friend requests changes and keeps the server's copy
// of the shared games list up to date.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "account/config.hpp"
#include "base/app.hpp"
#include "base/clock.hpp"
#include "base/json.hpp"

namespace zelk::account {

inline constexpr std::chrono::seconds presence_interval{60};
inline constexpr std::chrono::seconds share_interval{600};

// Set by the sign-in and by "save"; swapped back by the presence thread, so each
// setting wakes it once.
std::atomic<bool>& presence_wake();

struct PresencePorts {
  const AccountConfig* config = nullptr;
  AppHandle* app = nullptr;
  Clock* clock = nullptr;
  // The game the play-time tracker last saw running.
  std::function<std::optional<std::string>()> tracked_game;
  // The shared games list as it stands now.
  std::function<Json()> game_share;
};

class AccountPresence {
 public:
  explicit AccountPresence(PresencePorts ports);
  // One pass: the report, and what follows from its answer.
  void pass();
  // Until 60 seconds have passed or the wake flag was set, checking once a second.
  void wait(Sleeper& sleeper);

  bool show_game() const { return show_game_; }
  std::uint64_t known_requests() const { return known_requests_; }
  bool has_last_share() const { return last_share_.has_value(); }

 private:
  struct LastShare {
    std::chrono::steady_clock::time_point at;
    Json list;
  };
  PresencePorts ports_;
  bool show_game_ = false;
  std::uint64_t known_requests_ = 0;
  std::optional<LastShare> last_share_;
};

// The thread body; never returns.
[[noreturn]] void account_thread(AppHandle& app, const std::filesystem::path& data_folder);

}  // namespace zelk::account
