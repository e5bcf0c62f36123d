#pragma once
// Every operation that can fail returns Result<T>: the value, or the user-facing
// French text (lower-level cause after " : ").
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <utility>

namespace zelk {

template <class T>
using Result = std::expected<T, std::string>;
using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

[[noreturn]] inline void unreachable_state(const char* what) {
  std::fprintf(stderr, "zelk: impossible state: %s\n", what);
  std::abort();
}

}  // namespace zelk

// Passes an error up; yields the value otherwise (GNU statement expression).
#define ZELK_TRY(expr)                                                                     \
  ({                                                                                       \
    auto&& zelk_try_r_ = (expr);                                                           \
    if (!zelk_try_r_) return std::unexpected<std::string>(std::move(zelk_try_r_).error()); \
    std::move(zelk_try_r_).value();                                                        \
  })

#define ZELK_TRY_STATUS(expr)                                                              \
  do {                                                                                     \
    auto&& zelk_try_s_ = (expr);                                                           \
    if (!zelk_try_s_) return std::unexpected<std::string>(std::move(zelk_try_s_).error()); \
  } while (0)

// Failure here is a bug, not a user-facing condition.
#define ZELK_MUST(expr)                                  \
  ({                                                     \
    auto&& zelk_must_r_ = (expr);                        \
    if (!zelk_must_r_) ::zelk::unreachable_state(#expr); \
    std::move(zelk_must_r_).value();                     \
  })
