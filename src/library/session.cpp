#include "library/session.hpp"

namespace zelk::library {

SessionSlot& current_session() {
  static auto* slot = new SessionSlot;
  return *slot;
}

void record_session(CurrentSession session) {
  SessionSlot& slot = current_session();
  std::optional<CurrentSession> old;
  {
    std::lock_guard lock(slot.mutex);
    old = std::move(slot.record);
    slot.record = std::move(session);
  }
  // `old` releases its pidfd here, outside the lock.
}

std::optional<SessionInfo> running_session() {
  SessionSlot& slot = current_session();
  std::lock_guard lock(slot.mutex);
  if (!slot.record) return std::nullopt;
  if (slot.record->process.poll() != platform::ChildState::running) {
    slot.record.reset();
    return std::nullopt;
  }
  return SessionInfo{slot.record->name, slot.record->started, slot.record->process.pid()};
}

}  // namespace zelk::library
