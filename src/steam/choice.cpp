/*
 * Provides a counting wake-up channel between threads, and records which Steam app a game's
 * achievement list follows. Senders and the receiver share one WakeState; its mutex guards the
 * counts and its condition variable wakes the waiting receiver. A process-wide slot holds the
 * published sender, so other code can wake the sync thread without owning a channel end. Choosing
 * a list does not send a wake-up itself.
 */
#include "steam/choice.hpp"

#include <condition_variable>

#include "library/library_file.hpp"
#include "steam/achievement_list.hpp"
#include "steam/manifests.hpp"

namespace zelk::steam {

struct WakeState {
  std::mutex mu;
  std::condition_variable cv;
  // Messages carry no content, so a count stands in for a queue.
  std::size_t pending = 0;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

WakeSender::WakeSender(std::shared_ptr<WakeState> state) : state_(std::move(state)) {
  std::lock_guard lock(state_->mu);
  ++state_->senders;
}

// Delegates so that the copy is counted in senders too.
WakeSender::WakeSender(const WakeSender& other) : WakeSender(other.state_) {}

WakeSender& WakeSender::operator=(const WakeSender& other) {
  if (this != &other) {
    // After the swap the copy holds the old channel, and its destructor takes this sender off that
    // channel's count.
    WakeSender copy(other);
    std::swap(state_, copy.state_);
  }
  return *this;
}

WakeSender& WakeSender::operator=(WakeSender&& other) noexcept {
  if (this != &other) {
    // A plain pointer move would drop the old state without lowering its count, and its receiver
    // would never see `closed`. The moved sender keeps its own count.
    WakeSender old(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

WakeSender::~WakeSender() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mu);
    --state_->senders;
  }
  // Wakes a waiting receiver so that it notices when the last sender has gone.
  state_->cv.notify_all();
}

bool WakeSender::send() const {
  if (!state_) return false;
  {
    std::lock_guard lock(state_->mu);
    if (!state_->receiver_alive) return false;
    ++state_->pending;
  }
  state_->cv.notify_all();
  return true;
}

WakeReceiver::WakeReceiver(std::shared_ptr<WakeState> state) : state_(std::move(state)) {}

WakeReceiver::~WakeReceiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mu);
  state_->receiver_alive = false;
}

WakeReceiver::Wait WakeReceiver::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mu);
  const bool ready = state_->cv.wait_for(lock, timeout, [&] { return state_->pending > 0 || state_->senders == 0; });
  // Waiting messages come before closing: with two pending and no senders left, three calls give
  // woken, woken, closed.
  if (state_->pending > 0) {
    --state_->pending;
    return Wait::woken;
  }
  if (ready) return Wait::closed;
  return Wait::timed_out;
}

std::size_t WakeReceiver::take_waiting() {
  std::lock_guard lock(state_->mu);
  return std::exchange(state_->pending, 0);
}

std::pair<WakeSender, WakeReceiver> make_wake_channel() {
  auto state = std::make_shared<WakeState>();
  return {WakeSender(state), WakeReceiver(state)};
}

WakeSlot& steam_wake_sender() {
  // Never destroyed, so the slot stays usable while the process exits.
  static auto* slot = new WakeSlot;
  return *slot;
}

void publish_steam_wake_sender(WakeSender sender) {
  WakeSlot& slot = steam_wake_sender();
  std::lock_guard lock(slot.lock);
  slot.sender.reset();
  slot.sender.emplace(std::move(sender));
}

void wake_steam_thread() {
  WakeSlot& slot = steam_wake_sender();
  std::lock_guard lock(slot.lock);
  if (slot.sender) slot.sender->send();
}

Status choose_achievement_list(const fs::path& data_folder, std::string_view id, std::uint32_t app) {
  std::optional<std::string> exe;
  for (const auto& game : library::load_library(data_folder))
    if (game.id == id) {
      exe = game.exe;
      break;
    }
  if (!exe) return fail("jeu inconnu");

  // Held from the check to the save, so that the sync cannot change the list in between.
  std::lock_guard lock(achievement_list_lock());
  if (!load_achievement_list(data_folder, id)) {
    if (auto path = achievement_list_path(data_folder, id)) {
      std::error_code ec;
      // A file that exists but does not load as a stored list belongs to the game and is not
      // overwritten.
      if (fs::is_regular_file(*path, ec)) return fail("ce jeu a déjà sa propre liste de succès");
    }
  }
  // Clears the previous app's icons and Steam unlocks, which would otherwise show under the new
  // app's ids.
  delete_achievement_list(data_folder, id);
  auto installed = installed_steam_app(fs::path(*exe), {});
  Kept kept;
  // Language, time and items keep their defaults, so the new list starts empty with `at` 0.
  kept.steam = app;
  kept.installed = installed && installed->app == app;
  kept.chosen = true;
  kept.exe = *exe;
  if (!save_achievement_list(data_folder, id, kept)) return fail("le choix n'a pas pu être enregistré");
  return {};
}

}  // namespace zelk::steam
