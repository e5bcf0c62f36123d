#include "shell/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace zelk::shell {
namespace {

struct Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> jobs;
};

Queue& queue() {
  static auto* q = new Queue;
  return *q;
}

std::atomic<std::thread::id>& main_id() {
  static auto* id = new std::atomic<std::thread::id>{};
  return *id;
}

gboolean run_one(gpointer) {
  std::function<void()> job;
  bool more = false;
  {
    std::lock_guard lock(queue().mutex);
    if (queue().jobs.empty()) return G_SOURCE_REMOVE;
    job = std::move(queue().jobs.front());
    queue().jobs.pop_front();
    more = !queue().jobs.empty();
  }
  // One job per dispatch, the next one scheduled first: a job that runs a nested
  // loop (the file dialog) does not hold back the ones after it.
  if (more) g_idle_add_full(G_PRIORITY_DEFAULT, run_one, nullptr, nullptr);
  job();
  return G_SOURCE_REMOVE;
}

}  // namespace

void adopt_main_thread() { main_id().store(std::this_thread::get_id()); }

bool on_main_thread() { return main_id().load() == std::this_thread::get_id(); }

void post(std::function<void()> work) {
  bool was_empty;
  {
    std::lock_guard lock(queue().mutex);
    was_empty = queue().jobs.empty();
    queue().jobs.push_back(std::move(work));
  }
  if (was_empty) g_idle_add_full(G_PRIORITY_DEFAULT, run_one, nullptr, nullptr);
}

}  // namespace zelk::shell
