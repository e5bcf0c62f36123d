#pragma once
// The user's choice of the Steam app a game's achievement list follows, and the
// wake-up channel of the definitions sync ("zelk-steam").
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "base/result.hpp"

namespace zelk::steam {

namespace fs = std::filesystem;

struct WakeState;

// The sending end: unbounded, a send never waits. Copies share the channel.
class WakeSender {
 public:
  explicit WakeSender(std::shared_ptr<WakeState> state);
  WakeSender(const WakeSender&);
  WakeSender& operator=(const WakeSender&);
  WakeSender(WakeSender&&) noexcept = default;  // the source no longer sends
  WakeSender& operator=(WakeSender&&) noexcept;
  ~WakeSender();
  // False when the receiving end is gone.
  bool send() const;

 private:
  std::shared_ptr<WakeState> state_;
};

class WakeReceiver {
 public:
  enum class Wait { woken, timed_out, closed };
  explicit WakeReceiver(std::shared_ptr<WakeState> state);
  WakeReceiver(WakeReceiver&&) noexcept = default;
  ~WakeReceiver();

  // Takes one message, waiting at most `timeout`; `closed` once no sender is left
  // and nothing waits.
  Wait wait_for(std::chrono::milliseconds timeout);
  // Takes every message already waiting; gives how many.
  std::size_t take_waiting();

 private:
  std::shared_ptr<WakeState> state_;
};

std::pair<WakeSender, WakeReceiver> make_wake_channel();

// The process-wide slot of the sync thread's sending end, behind a lock of its own.
struct WakeSlot {
  std::mutex lock;
  std::optional<WakeSender> sender;
};
WakeSlot& steam_wake_sender();

// Puts the sender in the slot, dropping the one that was there.
void publish_steam_wake_sender(WakeSender sender);

// Sends one wake-up when the sync thread has published its sender; never waits.
void wake_steam_thread();

// Makes `app` the source of the game's stored list: "jeu inconnu", "ce jeu a déjà sa
// propre liste de succès" or "le choix n'a pas pu être enregistré" on failure.
Status choose_achievement_list(const fs::path& data_folder, std::string_view id, std::uint32_t app);

}  // namespace zelk::steam
