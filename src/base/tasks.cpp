#include "base/tasks.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "base/threads.hpp"

namespace zelk {

namespace {

// A queue served by threads; when `grow` is set a new thread is started whenever
// a job arrives and no thread is idle, and idle threads leave after a while.
class Pool {
 public:
  Pool(std::string name, unsigned fixed, bool grow) : name_(std::move(name)), grow_(grow) {
    for (unsigned i = 0; i < fixed; ++i) start_thread(false);
  }

  void push(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (grow_ && idle_ < jobs_.size()) {
      lock.unlock();
      start_thread(true);
      return;
    }
    cv_.notify_one();
  }

 private:
  void start_thread(bool may_leave) {
    auto t = spawn_named(name_, [this, may_leave] { serve(may_leave); });
    if (t) t->detach();
  }

  void serve(bool may_leave) {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      bool woke = cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !jobs_.empty(); });
      --idle_;
      if (!woke) {
        if (may_leave) return;
        continue;
      }
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::string name_;
  bool grow_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;
};

}  // namespace

struct TaskRuntime::Impl {
  Pool workers{"zelk-worker", std::max(2u, std::min(8u, std::thread::hardware_concurrency())), false};
  Pool blocking{"zelk-blocking", 0, true};
};

TaskRuntime::TaskRuntime() : impl_(new Impl) {}

TaskRuntime& TaskRuntime::instance() {
  static auto* runtime = new TaskRuntime;
  return *runtime;
}

void TaskRuntime::spawn(std::function<void()> task) {
  impl_->workers.push([task = std::move(task)] {
    try {
      task();
    } catch (...) {
      // A task answers its own call; nothing more can be done here.
    }
  });
}

void TaskRuntime::spawn_blocking(std::function<void()> work, std::function<void(std::string)> on_panic) {
  impl_->blocking.push([work = std::move(work), on_panic = std::move(on_panic)] {
    try {
      work();
    } catch (const std::exception& e) {
      on_panic(std::string("task panicked: ") + e.what());
    } catch (...) {
      on_panic("task panicked");
    }
  });
}

}  // namespace zelk
