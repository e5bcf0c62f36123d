// Stored achievement lists from untrusted bytes: no crash; whatever reads writes back
// to a file that reads as the same list and renders to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "steam/achievement_list.hpp"
#include "steam/catalogue.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto kept = zelk::steam::parse_achievement_list(bytes)) {
    const std::string text = zelk::steam::render_achievement_list(*kept);
    auto again = zelk::steam::parse_achievement_list(text);
    if (!again || !(*again == *kept)) std::abort();
    if (zelk::steam::render_achievement_list(*again) != text) std::abort();
    if (!zelk::steam::parse_catalogue(text)) std::abort();  // a stored list is also a catalogue
  }
  (void)zelk::steam::parse_catalogue(bytes);
  return 0;
}
