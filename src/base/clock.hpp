#pragma once
// Loops take a clock and a sleeper so that tests step them without real time.
#include <chrono>
#include <cstdint>

namespace zelk {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point monotonic() = 0;
  // Unix seconds (UTC), rounded down, 0 before 1970.
  virtual std::uint64_t unix_seconds() = 0;
  // Days since 1970-01-01 of the local calendar date.
  virtual std::int64_t local_day() = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

Clock& system_clock();
Sleeper& real_sleeper();

std::uint64_t unix_seconds_now();
// Local calendar day number of a Unix time.
std::int64_t local_day_of(std::int64_t unix_seconds);

}  // namespace zelk
