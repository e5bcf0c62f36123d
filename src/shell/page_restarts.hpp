#pragma once
// Whether a window's page is loaded again after its web process died. A crash
// now and then (a flaky GL driver) costs the user nothing but a reload; a page
// that keeps dying would only flicker and burn the processor, so the window
// stops trying after the third death within a minute.
#include <chrono>
#include <deque>

namespace zelk::shell {

class PageRestarts {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr int deaths_allowed = 3;
  static constexpr std::chrono::seconds span{60};

  // Records a death at `now`: true when the page may be loaded again, false once
  // three deaths fell within one span (and for every death after that).
  bool reload_after_death(TimePoint now) {
    if (stopped_) return false;
    deaths_.push_back(now);
    while (now - deaths_.front() >= span) deaths_.pop_front();
    stopped_ = static_cast<int>(deaths_.size()) >= deaths_allowed;
    return !stopped_;
  }
  bool stopped() const { return stopped_; }

 private:
  std::deque<TimePoint> deaths_;
  bool stopped_ = false;
};

}  // namespace zelk::shell
