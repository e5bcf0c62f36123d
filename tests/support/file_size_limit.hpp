#pragma once
// Runs a call with the process's file size limit lowered, so that a write stops
// part-way as a full disk or a crash would stop it; the limit is restored after.
#include <sys/resource.h>

#include <csignal>
#include <utility>

namespace zelk::testing {

template <class F>
auto with_file_size_limit(rlim_t bytes, F&& call) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto result = std::forward<F>(call)();
  ::setrlimit(RLIMIT_FSIZE, &old);
  return result;
}

}  // namespace zelk::testing
