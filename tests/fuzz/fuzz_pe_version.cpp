// The PE version-resource reader on arbitrary bytes: as a whole file, and as a
// VS_VERSIONINFO block on its own. It must never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pe_version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto info = zelk::platform::version_info_of_bytes(bytes)) {
    (void)zelk::platform::version_string(*info, "ProductName");
    (void)zelk::platform::version_string(*info, "FileDescription");
  }
  (void)zelk::platform::first_translation(bytes);
  (void)zelk::platform::version_string(bytes, "ProductName");
  (void)zelk::platform::version_query(bytes, "\\StringFileInfo\\040904b0\\FileDescription");
  (void)zelk::platform::version_query(bytes, "\\");
  return 0;
}
