// Steam replies from untrusted bytes: the Web API's achievement schema and the
// store search. No crash; every definition and item taken keeps to its reader's
// rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"
#include "base/text.hpp"
#include "steam/schema.hpp"
#include "steam/store_search.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto reply = zelk::parse_json(bytes);
  if (!reply) return 0;
  for (const auto& def : zelk::steam::web_api_definitions(*reply)) {
    // Trimmed at both ends.
    if (zelk::text::trim_white_space(def.name) != def.name) std::abort();
    if (zelk::text::trim_white_space(def.icon) != def.icon) std::abort();
  }
  (void)zelk::steam::store_items(*reply);
  return 0;
}
