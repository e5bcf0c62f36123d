#include "base/threads.hpp"

#include <pthread.h>

#include "base/errors.hpp"

namespace zelk {

struct ThreadHandle::State {
  pthread_t id{};
  bool joinable = false;
};

namespace {
struct Start {
  std::string name;
  std::function<void()> body;
};

void* thread_entry(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  if (!start->name.empty()) {
    std::string short_name = start->name.substr(0, 15);
    pthread_setname_np(pthread_self(), short_name.c_str());
  }
  start->body();
  return nullptr;
}
}  // namespace

ThreadHandle::ThreadHandle(ThreadHandle&&) noexcept = default;
ThreadHandle& ThreadHandle::operator=(ThreadHandle&& other) noexcept {
  if (this != &other) {
    detach();
    state_ = std::move(other.state_);
    name_ = std::move(other.name_);
  }
  return *this;
}
ThreadHandle::~ThreadHandle() { detach(); }

bool ThreadHandle::joinable() const { return state_ && state_->joinable; }

void ThreadHandle::join() {
  if (!joinable()) return;
  pthread_join(state_->id, nullptr);
  state_->joinable = false;
}

void ThreadHandle::detach() {
  if (!joinable()) return;
  pthread_detach(state_->id);
  state_->joinable = false;
}

Result<ThreadHandle> spawn_thread(std::string name, std::size_t stack_size, std::function<void()> body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  auto* start = new Start{name, std::move(body)};
  ThreadHandle handle;
  handle.state_ = std::make_unique<ThreadHandle::State>();
  handle.name_ = std::move(name);
  int rc = pthread_create(&handle.state_->id, &attr, thread_entry, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return fail("failed to spawn thread: " + os_error_text(rc));
  }
  handle.state_->joinable = true;
  return handle;
}

}  // namespace zelk
