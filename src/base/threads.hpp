#pragma once
// Threads bear names. Linux keeps 15 bytes of a name; the full name stays in our
// own records (ThreadHandle::name).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/result.hpp"

namespace zelk {

inline constexpr std::size_t default_stack_size = 2u << 20;

class ThreadHandle {
 public:
  ThreadHandle() = default;
  ThreadHandle(ThreadHandle&&) noexcept;
  ThreadHandle& operator=(ThreadHandle&&) noexcept;
  ~ThreadHandle();  // detaches a thread nobody joined
  void join();
  void detach();
  bool joinable() const;
  const std::string& name() const { return name_; }

 private:
  friend Result<ThreadHandle> spawn_thread(std::string, std::size_t, std::function<void()>);
  struct State;
  std::unique_ptr<State> state_;
  std::string name_;
};

// Empty name: an unnamed thread. The error is "failed to spawn thread" with the cause.
Result<ThreadHandle> spawn_thread(std::string name, std::size_t stack_size, std::function<void()> body);

inline Result<ThreadHandle> spawn_named(std::string name, std::function<void()> body) {
  return spawn_thread(std::move(name), default_stack_size, std::move(body));
}

}  // namespace zelk
