/*
 * Reads the system's clocks and turns a Unix time into a local calendar day number. The shared
 * clock and sleeper are thin wrappers over these functions and the standard library.
 */
#include "base/clock.hpp"

#include <ctime>
#include <thread>

namespace zelk {
namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point monotonic() override { return std::chrono::steady_clock::now(); }
  std::uint64_t unix_seconds() override { return unix_seconds_now(); }
  std::int64_t local_day() override { return local_day_of(static_cast<std::int64_t>(unix_seconds_now())); }
};

class RealSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

// Years start in March here, so that a leap day falls last: 1970-01-01 lies in year 1969, with era
// 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 gives day 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

// Never deleted, so the reference stays good while other statics are destroyed at exit.
Clock& system_clock() {
  static auto* c = new SystemClock;
  return *c;
}

Sleeper& real_sleeper() {
  static auto* s = new RealSleeper;
  return *s;
}

std::uint64_t unix_seconds_now() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(ts.tv_sec);
}

std::int64_t local_day_of(std::int64_t unix_seconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  struct tm tm {};
  localtime_r(&t, &tm);
  return days_from_civil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday));
}

}  // namespace zelk
