// Steam's registry.vdf from untrusted bytes: no crash for the lookups the program
// makes, and a value found is never empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/steam_registry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  constexpr std::pair<std::string_view, std::string_view> lookups[] = {
      {"Software\\Valve\\Steam", "SteamPath"},
      {"Software\\Valve\\Steam\\ActiveProcess", "ActiveUser"},
      {"Software\\Valve\\Steam", "Language"},
      {"", ""},
      {"\\\\", "x"},
  };
  for (const auto& [key, name] : lookups)
    if (auto value = zelk::platform::registry_vdf_value(bytes, key, name); value && value->empty()) std::abort();
  return 0;
}
