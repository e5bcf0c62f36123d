#pragma once
// The game last started from the library, for the Discord presence: its process,
// name and start time, behind one mutex. Only start_game fills it; the Discord
// thread clears it once the process has ended.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/spawn.hpp"

namespace zelk::library {

struct CurrentSession {
  platform::ChildProcess process;
  std::string name;
  std::uint64_t started = 0;
};

struct SessionSlot {
  std::mutex mutex;
  std::optional<CurrentSession> record;
};

// The process-wide record; empty at start.
SessionSlot& current_session();

// Replaces the record (the old one's process keeps running, unrecorded).
void record_session(CurrentSession session);

struct SessionInfo {
  std::string name;
  std::uint64_t started = 0;
  int pid = -1;
};

// The recorded game while its process runs. A record whose process has ended, or
// whose state cannot be had, is cleared and gives nothing.
std::optional<SessionInfo> running_session();

}  // namespace zelk::library
