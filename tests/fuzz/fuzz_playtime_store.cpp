// playtime.json from untrusted bytes: no crash, and a store that reads writes back
// to text that reads as the same store and is written the same way again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "playtime/store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto store = zelk::playtime::parse_store(bytes);
  if (!store) return 0;
  const std::string text = zelk::playtime::store_text(*store);
  auto again = zelk::playtime::parse_store(text);
  if (!again || !(*again == *store)) std::abort();
  if (zelk::playtime::store_text(*again) != text) std::abort();
  return 0;
}
