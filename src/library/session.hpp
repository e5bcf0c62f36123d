#pragma once
// The game last started from the library, for the Discord presence: its process,
// name and start time, behind one mutex. Only start_game fills it; the Discord
// thread clears it once the process has ended.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// A game started from the library runs in a process group of its own (the
// started program's pid): whatever runs in it is the game, even a program
// outside the game's folder that a script started.
struct StartedGroup {
  std::uint32_t group = 0;
  std::string exe;           // the library executable, as started
  std::uint64_t serial = 0;  // tells a record from a later one of the same group
};

void record_started_group(std::uint32_t group, std::string exe);
// A copy of the groups recorded and not yet forgotten, oldest first.
std::vector<StartedGroup> started_groups();
// Called once a group has been seen empty: it cannot hold the game again.
void forget_started_groups(const std::vector<std::uint64_t>& serials);

struct SessionInfo {
  std::string name;
  std::uint64_t started = 0;
  int pid = -1;
};

// The recorded game while its process runs. A record whose process has ended, or
// whose state cannot be had, is cleared and gives nothing.
std::optional<SessionInfo> running_session();

}  // namespace zelk::library
