// Steam's local schema file (appcache/stats/UserGameStatsSchema_APP.bin) from
// untrusted bytes: no crash in any language.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "steam/schema.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::string_view language : {"french", "english", ""})
    (void)zelk::steam::schema_file_definitions(bytes, language);
  return 0;
}
