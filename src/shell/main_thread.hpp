#pragma once
// The one way other threads get work done on the main thread: post (never waits)
// and post_and_wait (for queries). Posted work runs in the order sent. The main
// thread never waits on a worker, so holding no lock across a posted call is the
// callers' only rule.
#include <functional>
#include <future>
#include <type_traits>
#include <utility>

namespace zelk::shell {

// Records the calling thread as the main thread; called once by the shell.
void adopt_main_thread();
bool on_main_thread();

void post(std::function<void()> work);

template <class F>
auto post_and_wait(F&& work) -> std::invoke_result_t<F> {
  using T = std::invoke_result_t<F>;
  if (on_main_thread()) return work();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  post([promise, work = std::forward<F>(work)]() mutable {
    if constexpr (std::is_void_v<T>) {
      work();
      promise->set_value();
    } else {
      promise->set_value(work());
    }
  });
  return future.get();
}

}  // namespace zelk::shell
