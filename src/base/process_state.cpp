#include "base/process_state.hpp"

#include <atomic>
#include <mutex>

namespace zelk {
namespace {
std::mutex& status_mutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::string& status_value() {
  static auto* s = new std::string("off");
  return *s;
}
std::atomic<std::uint64_t> generation{0};
}  // namespace

std::string discord_status_text() {
  std::lock_guard lock(status_mutex());
  return status_value();
}

void set_discord_status(std::string status) {
  std::lock_guard lock(status_mutex());
  status_value() = std::move(status);
}

std::uint64_t sign_in_generation() { return generation.load(); }
std::uint64_t raise_sign_in_generation() { return generation.fetch_add(1) + 1; }

}  // namespace zelk
