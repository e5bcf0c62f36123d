// Unlocked lists from untrusted bytes: no crash, progress never above 100.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "steam/unlocked.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& [id, u] : zelk::steam::parse_unlocked_list(bytes))
    if (u.pct > 100) std::abort();
  return 0;
}
