// library.json from untrusted bytes: no crash, and a library that reads writes
// back to text that reads as the same games.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/library_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto games = zelk::library::parse_library(bytes);
  if (!games) return 0;
  const std::string text = zelk::library::library_text(*games);
  auto again = zelk::library::parse_library(text);
  if (!again || *again != *games) std::abort();
  return 0;
}
