#include "notices/notice_queue.hpp"

#include "base/threads.hpp"
#include "platform/folders.hpp"

namespace zelk::notices {

NoticeQueue::NoticeQueue(NoticeDeps deps) : deps_(std::move(deps)) {}

void NoticeQueue::queue(AppHandle& app, Notice notice) {
  notice.seq = seq_.fetch_add(1) + 1;
  bool was_running;
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(notice));
    was_running = running_.exchange(true);
  }
  if (was_running) return;
  AppHandle* handle = &app;
  Status started = deps_.start_thread([this, handle] { run(*handle); });
  if (!started) {
    // Nothing takes the queue now: let the next notice try to start a thread,
    // which then shows this one too.
    std::lock_guard lock(queue_mutex_);
    running_.store(false);
  }
}

void NoticeQueue::run(AppHandle& app) {
  while (step(app)) {
  }
}

bool NoticeQueue::step(AppHandle& app) {
  std::unique_lock lock(queue_mutex_);
  if (queue_.empty()) {
    // The exit path, under the queue lock: a producer either queued before this
    // test (and we would have shown it) or finds the flag clear and starts anew.
    {
      std::lock_guard current(current_mutex_);
      current_.reset();
    }
    // has_window never waits for the main thread, so holding the lock is safe.
    if (app.has_window(notice_label)) hide_notice_window(app);
    running_.store(false);
    return false;
  }
  Notice notice = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();

  if (!get_or_build_notice_window(app)) return true;  // dropped, no wait

  settings::Launcher launcher = deps_.settings ? deps_.settings() : settings::default_launcher_settings();
  notice.place = launcher.notice_place;
  notice.scale = notice_size_factor(launcher.notice_size);
  {
    std::lock_guard current(current_mutex_);
    current_ = notice;
  }
  if (auto monitor = app.primary_monitor()) {
    NoticeRect rect = notice_window_rect(*monitor, notice.scale, launcher.notice_place);
    app.set_window_size(notice_label, rect.width, rect.height);
    app.set_window_position(notice_label, rect.x, rect.y);
  }
  show_notice_window(app, notice.scale);
  (void)app.emit(notice_event, notice_label, serialize_notice(notice));
  if (launcher.sounds && deps_.play_sound) deps_.play_sound();
  if (deps_.sleeper)
    deps_.sleeper->sleep_for(std::chrono::duration_cast<std::chrono::milliseconds>(notice_display_time));
  return true;
}

std::optional<Notice> NoticeQueue::current() const {
  std::lock_guard lock(current_mutex_);
  return current_;
}

std::size_t NoticeQueue::queued() const {
  std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

NoticeQueue& process_notice_queue() {
  static auto* queue = new NoticeQueue(NoticeDeps{
      .settings =
          [] {
            auto folder = platform::data_folder();
            return folder ? settings::load_launcher_settings(*folder) : settings::default_launcher_settings();
          },
      .play_sound = play_notice_sound,
      .sleeper = &real_sleeper(),
      .start_thread = [](std::function<void()> body) -> Status {
        auto thread = spawn_named("zelk-notice", std::move(body));
        if (!thread) return fail(thread.error());
        thread->detach();
        return {};
      },
  });
  return *queue;
}

void notice_thread(AppHandle& app) { process_notice_queue().run(app); }

void queue_notice(AppHandle& app, Notice notice) { process_notice_queue().queue(app, std::move(notice)); }

std::optional<Notice> current_notice() { return process_notice_queue().current(); }

}  // namespace zelk::notices
