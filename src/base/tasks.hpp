#pragma once
// The asynchronous runtime of the command dispatcher: a few worker threads for
// tasks, and a pool for blocking work that grows on demand, so that a long wait
// (a browser sign-in can hold a thread for ten minutes) never queues other work.
#include <functional>
#include <string>

namespace zelk {

class TaskRuntime {
 public:
  static TaskRuntime& instance();

  // Runs on a worker thread.
  void spawn(std::function<void()> task);
  // Runs on the blocking pool; `done` receives the error text when `work` throws.
  void spawn_blocking(std::function<void()> work, std::function<void(std::string)> on_panic);

 private:
  TaskRuntime();
  struct Impl;
  Impl* impl_;
};

}  // namespace zelk
