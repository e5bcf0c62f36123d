#pragma once
// The notice window's payload and the process-wide notice queue.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/app.hpp"
#include "base/json.hpp"

namespace zelk::notices {

struct Notice {
  std::string heading;
  std::string game;
  std::string name;
  std::uint32_t score = 0;
  std::optional<std::string> icon_url;  // an image data URL
  std::optional<std::string> mark;      // a front-end icon name such as "play" or "crown"
  std::uint64_t seq = 0;
  std::string place;
  double scale = 1.0;
};

// Keys in field order; icon_url and mark null when absent, scale null when not finite.
Json serialize_notice(const Notice& notice);

// Numbers the notice (first of the run: 1), queues it and starts the thread
// "zelk-notice" when none runs. Never fails visibly. `app` must outlive the
// thread: the shell's handle lives for the process.
void queue_notice(AppHandle& app, Notice notice);

// The notice the window "notify" shows, if any.
std::optional<Notice> current_notice();

// The heading of an achievement notice in the user's language.
std::string notice_title();
// notice_title for a given list of preferred languages.
std::string notice_title_for(const std::vector<std::string>& languages);

}  // namespace zelk::notices
