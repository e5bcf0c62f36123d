#pragma once
// The system's random source, for secrets: tokens, codes, challenges.
#include <cstddef>

#include "base/result.hpp"

namespace zelk::platform {

// Fills `size` bytes from getrandom(2), waiting until the source is ready. The
// error is the system's text, " (os error N)".
Status fill_random(void* out, std::size_t size);

}  // namespace zelk::platform
