#pragma once
#include <cerrno>
#include <string>

namespace zelk {
// The system's message, then " (os error N)".
std::string os_error_text(int code);
inline std::string last_os_error_text() { return os_error_text(errno); }
}  // namespace zelk
