/*
 * Implements the clock, process list and application interfaces with plain public fields in place
 * of the real system. A test sets the time and the processes, runs the code under test, then reads
 * the recorded calls and events. Nothing moves unless the test moves it, and nothing is locked, so
 * use from several threads needs outside ordering.
 */
#pragma once
// Stand-ins for the tracker's surroundings: a clock the test moves, a process
// list the test writes, an application that records what it is asked.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/app.hpp"
#include "base/clock.hpp"
#include "library/library_file.hpp"
#include "notices/notice.hpp"
#include "platform/processes.hpp"
#include "support/temp_home.hpp"

namespace zelk::testing {

class FakeClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point mono{std::chrono::hours(1000)};
  std::uint64_t unix = 1'700'000'000;
  // The UTC day of the starting time: 1,700,000,000 / 86,400, rounded down. advance leaves it
  // alone, so a test that crosses midnight sets it itself.
  std::int64_t day = 19'675;

  std::chrono::steady_clock::time_point monotonic() override { return mono; }
  std::uint64_t unix_seconds() override { return unix; }
  std::int64_t local_day() override { return day; }

  void advance(std::chrono::milliseconds d) {
    mono += d;
    // Counts whole seconds of each step: 1,500 ms moves the monotonic clock by 1.5 s and this one
    // by 1.
    unix += static_cast<std::uint64_t>(d.count() / 1000);
  }
};

struct FakeProcess {
  platform::ProcessId id;
  platform::ProcessImage image;
  std::optional<std::string> appimage{};  // its APPIMAGE, told only when asked
};

class FakeProcesses final : public platform::ProcessList {
 public:
  std::vector<FakeProcess> list;
  bool broken = false;
  int described = 0;
  platform::DescribeAsks asked;  // at the last description

  std::optional<std::vector<platform::ProcessId>> snapshot() override {
    // A failed listing, which is not the same answer as an empty list.
    if (broken) return std::nullopt;
    std::vector<platform::ProcessId> out;
    for (const auto& p : list) out.push_back(p.id);
    return out;
  }
  platform::ProcessImage describe(const platform::ProcessId& id, const platform::DescribeAsks& asks) override {
    ++described;
    asked = asks;
    for (const auto& p : list) {
      if (!(p.id == id)) continue;
      // A copy, so that the APPIMAGE added for one ask does not stay in the list for the next.
      platform::ProcessImage image = p.image;
      if (asks.appimage && p.appimage) image.stands_for.push_back(*p.appimage);
      return image;
    }
    // A process no longer listed still gets an answer: its short name, without a path.
    return {id.name, std::nullopt, {}};
  }
  using platform::ProcessList::describe;
  std::optional<std::uint32_t> group_now(const platform::ProcessId& id) override {
    for (const auto& p : list)
      if (p.id == id) return p.id.group;
    return std::nullopt;
  }

  // A process with a readable path; its short name is its file name.
  void add(std::uint32_t pid, const std::string& path, std::uint64_t start = 1) {
    // Takes either kind of slash; with none, npos + 1 is 0 and the whole text is the name.
    const std::string file = path.substr(path.find_last_of("/\\") + 1);
    // Linux cuts short names to 15 characters: VeryLongGameName.exe becomes VeryLongGameNam.
    list.push_back({{pid, start, file.substr(0, 15)}, {file, path}});
  }
  // A process we may not look into.
  void add_hidden(std::uint32_t pid, const std::string& file, std::uint64_t start = 1) {
    list.push_back({{pid, start, file.substr(0, 15)}, {file, std::nullopt}});
  }
  void remove(std::uint32_t pid) {
    std::erase_if(list, [&](const FakeProcess& p) { return p.id.pid == pid; });
  }
};

class RecordingApp final : public AppHandle {
 public:
  struct Event {
    std::string name;
    std::string label;
    Json payload;
  };
  std::vector<Event> events;

  bool emit(std::string_view event, std::string_view label, const Json& payload) override {
    // The views are copied into strings, as their text may be gone once the call returns.
    events.push_back({std::string(event), std::string(label), payload});
    return true;
  }
  bool show_window(std::string_view) override { return true; }
  std::optional<std::string> pick_file(const std::string&, const FileFilter&) override { return std::nullopt; }
};

inline library::Game game(std::string id, std::string name, std::string exe) {
  library::Game g;
  g.id = std::move(id);
  g.name = std::move(name);
  g.exe = std::move(exe);
  return g;
}

}  // namespace zelk::testing
