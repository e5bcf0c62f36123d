// Steam's config/loginusers.vdf from untrusted bytes: no crash, and never the
// account 0, which names no one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "steam/install.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto account = zelk::steam::last_login_account(bytes); account && *account == 0) std::abort();
  return 0;
}
