#pragma once
// The notice queue and the body of the thread "zelk-notice", with what they use
// from outside passed in, so tests drive them without real time or threads.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "base/app.hpp"
#include "base/clock.hpp"
#include "base/result.hpp"
#include "notices/notice.hpp"
#include "settings/launcher.hpp"

namespace zelk::notices {

inline constexpr std::string_view notice_label = "notify";
inline constexpr std::string_view notice_event = "zelk-notice";
inline constexpr std::chrono::seconds notice_display_time{7};

struct NoticeDeps {
  // The launcher settings, read afresh for every notice.
  std::function<settings::Launcher()> settings;
  // Starts the notice sound and returns at once.
  std::function<void()> play_sound;
  Sleeper* sleeper = nullptr;
  // Starts `body` on a new detached thread "zelk-notice".
  std::function<Status(std::function<void()> body)> start_thread;
};

class NoticeQueue {
 public:
  explicit NoticeQueue(NoticeDeps deps);

  // queue_notice: numbers, queues, and starts the thread when none runs.
  void queue(AppHandle& app, Notice notice);
  // The thread's body: steps until the queue is empty.
  void run(AppHandle& app);
  // One notice shown (or dropped when its window cannot be built), or, on an
  // empty queue, the exit path. False once the exit path has run.
  bool step(AppHandle& app);

  std::optional<Notice> current() const;
  bool running() const { return running_.load(); }
  std::size_t queued() const;

 private:
  NoticeDeps deps_;
  mutable std::mutex queue_mutex_;  // before current_mutex_ when both are held
  std::deque<Notice> queue_;
  std::atomic<bool> running_{false};
  std::atomic<std::uint64_t> seq_{0};
  mutable std::mutex current_mutex_;
  std::optional<Notice> current_;
};

// The program's queue behind queue_notice and current_notice.
NoticeQueue& process_notice_queue();

// The body of the thread "zelk-notice" for the program's queue.
void notice_thread(AppHandle& app);

// 0.72 for exactly "small", 1.0 for exactly "large", 0.85 for anything else.
double notice_size_factor(std::string_view notice_size);

struct NoticeRect {
  std::uint32_t width = 0;  // physical pixels
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};
// Where the notice window goes on the monitor, by the place text (the whole
// monitor, taskbar included; any unknown text is "right").
NoticeRect notice_window_rect(const AppHandle::Monitor& monitor, double size_factor, std::string_view place);

// The window "notify", looked up or built hidden; false when it cannot be built.
bool get_or_build_notice_window(AppHandle& app);
// The card's outline in the window, in logical pixels: the 420 x 92 card at
// radius 20, 10 in from every side of the 440 x 112 window, all times the size factor.
AppHandle::RoundedRect notice_card_outline(double size_factor);
// Cut to the card where nothing composites the window, then shown inactive and
// click-through.
void show_notice_window(AppHandle& app, double size_factor);
void hide_notice_window(AppHandle& app);

// The built-in notice sound, played from memory on a thread of its own; any
// failure is silence.
void play_notice_sound();
// Its bytes: a RIFF WAVE image, the same as the front-end's "/sounds/notice.wav".
std::string_view notice_sound_bytes();

}  // namespace zelk::notices
