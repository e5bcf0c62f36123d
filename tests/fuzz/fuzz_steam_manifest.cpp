// App manifests from untrusted bytes: no crash; a match always carries the folder key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.hpp"
#include "steam/manifests.hpp"
#include "steam/titles.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first line may choose the wanted folder, so that matches are reachable.
  auto nl = bytes.find('\n');
  std::string key =
      zelk::text::to_lower_full(zelk::text::lossy_utf8(bytes.substr(0, nl == std::string_view::npos ? 0 : nl)));
  if (auto m = zelk::steam::manifest_match(bytes, key)) {
    if (!m->installed) std::abort();
    auto dir = zelk::steam::text_key_value(zelk::text::lossy_utf8(bytes), "installdir");
    if (!dir || zelk::text::to_lower_full(*dir) != key) std::abort();
  }
  (void)zelk::steam::text_key_value(bytes, "name");
  (void)zelk::steam::normalise_game_name(zelk::text::lossy_utf8(bytes.substr(0, 256)));
  return 0;
}
