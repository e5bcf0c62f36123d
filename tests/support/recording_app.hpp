#pragma once
// An app handle that records every event as "event@label:payload" and has no
// windows to show and no file to pick; safe to use from several threads.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/app.hpp"

namespace zelk::testing {

class RecordingApp : public AppHandle {
 public:
  bool emit(std::string_view event, std::string_view label, const Json& payload) override {
    std::lock_guard lock(mutex);
    events.push_back(std::string(event) + "@" + std::string(label) + ":" + payload.dump());
    return true;
  }
  bool show_window(std::string_view) override { return true; }
  std::optional<std::string> pick_file(const std::string&, const FileFilter&) override { return std::nullopt; }

  std::size_t count(std::string_view prefix = {}) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.starts_with(prefix); }));
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return events;
  }

  std::mutex mutex;
  std::vector<std::string> events;
};

}  // namespace zelk::testing
