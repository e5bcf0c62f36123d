// The update server's release description (latest.json) from untrusted bytes: no
// crash, an error that says where, and the versions compared without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/latest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto latest = zelk::update::read_latest(bytes);
  if (!latest) {
    if (latest.error().find(" at line ") == std::string::npos) std::abort();
    (void)zelk::update::parse_version(bytes.substr(0, 64));
    return 0;
  }
  (void)zelk::update::is_newer(latest->version, zelk::update::CURRENT_VERSION);
  (void)zelk::update::is_newer(zelk::update::CURRENT_VERSION, latest->version);
  if (zelk::update::is_newer(latest->version, latest->version)) std::abort();
  return 0;
}
