/*
 * Keeps two process-wide slots, each behind its own mutex: the last started game with its process,
 * and a bounded list of started process groups. `running_session` and `started_groups` return
 * copies, so their callers work on the result without holding a lock.
 */
#include "library/session.hpp"

#include <algorithm>

namespace zelk::library {

// Allocated once and never freed, so a thread still running while statics are destroyed finds a
// live mutex.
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

namespace {

struct GroupSlot {
  std::mutex mutex;
  std::vector<StartedGroup> groups;
  std::uint64_t serial = 0;
};

GroupSlot& group_slot() {
  static auto* slot = new GroupSlot;
  return *slot;
}

// Groups are forgotten by the tracker; without one running, the oldest make room.
constexpr std::size_t groups_kept = 64;

}  // namespace

void record_started_group(std::uint32_t group, std::string exe) {
  GroupSlot& slot = group_slot();
  std::lock_guard lock(slot.mutex);
  if (slot.groups.size() >= groups_kept) slot.groups.erase(slot.groups.begin());
  slot.groups.push_back({group, std::move(exe), ++slot.serial});
}

std::vector<StartedGroup> started_groups() {
  GroupSlot& slot = group_slot();
  std::lock_guard lock(slot.mutex);
  return slot.groups;
}

// Matches serials, not group numbers: the caller works from an earlier copy, and a number reused
// since then belongs to a newer record that must stay.
void forget_started_groups(const std::vector<std::uint64_t>& serials) {
  if (serials.empty()) return;
  GroupSlot& slot = group_slot();
  std::lock_guard lock(slot.mutex);
  std::erase_if(slot.groups, [&](const StartedGroup& g) {
    return std::find(serials.begin(), serials.end(), g.serial) != serials.end();
  });
}

// Polling and copying share one lock, so `record_session` cannot swap the process in between.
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
