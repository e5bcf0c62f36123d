#pragma once
// An app handle that records every event as "event@label:payload" and has no
// file to pick; safe to use from several threads. Its windows are only what a
// test gives it (none by default).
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
  bool show_window(std::string_view label) override {
    note("show:", label);
    return true;
  }
  std::optional<std::string> pick_file(const std::string&, const FileFilter&) override { return std::nullopt; }

  // Takes the request to end the event loop and keeps its code; with deliver_exit
  // off the request "cannot be delivered".
  bool request_exit(int code) override {
    std::lock_guard lock(mutex);
    exit_requests.push_back(code);
    return deliver_exit;
  }

  std::size_t count(std::string_view prefix = {}) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.starts_with(prefix); }));
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return events;
  }

  // Window work, for the tests that give the handle windows: the labels that
  // exist, the geometry each query answers (nothing when unset), and every
  // show, focus and query in order as "show:main", "focus:main", "size:main"...
  bool has_window(std::string_view label) override {
    std::lock_guard lock(mutex);
    return std::find(windows.begin(), windows.end(), label) != windows.end();
  }
  void focus_window(std::string_view label) override { note("focus:", label); }
  std::optional<Point> outer_position(std::string_view label) override {
    note("position:", label);
    std::lock_guard lock(mutex);
    return position;
  }
  std::optional<Size> outer_size(std::string_view label) override {
    note("size:", label);
    std::lock_guard lock(mutex);
    return size;
  }
  std::optional<double> scale_factor(std::string_view label) override {
    note("scale:", label);
    std::lock_guard lock(mutex);
    return scale;
  }
  void note(std::string_view what, std::string_view label) {
    std::lock_guard lock(mutex);
    window_calls.push_back(std::string(what) + std::string(label));
  }
  std::vector<std::string> window_log() {
    std::lock_guard lock(mutex);
    return window_calls;
  }

  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<std::string> windows;
  std::optional<Point> position;
  std::optional<Size> size;
  std::optional<double> scale;
  std::vector<std::string> window_calls;
  std::vector<int> exit_requests;
  bool deliver_exit = true;
};

}  // namespace zelk::testing
