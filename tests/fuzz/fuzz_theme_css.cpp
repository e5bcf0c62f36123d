// Fuzzes the theme sheet reader: any theme.css bytes give a sheet or a refusal,
// never a crash, and a kept sheet holds only what the page may take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "themes/sheet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A font named "f.woff2" exists; every other name is missing.
  const zelk::themes::FontReader read_font = [](std::string_view name) -> std::optional<std::string> {
    if (name == "f.woff2") return std::string("wOF2\0\1", 6);
    return std::nullopt;
  };
  const auto sheet = zelk::themes::theme_sheet_from_bytes(bytes, read_font);
  if (sheet.href) std::abort();
  if (sheet.css.has_value() == sheet.error.has_value()) std::abort();
  if (sheet.css) {
    const std::string& css = *sheet.css;
    const auto root = css.find(":root{");
    if (root == std::string::npos || css.back() != '}') std::abort();
    // Nothing from the file may close the block early or open another.
    const std::string_view body = std::string_view(css).substr(root + 6, css.size() - root - 7);
    if (body.find_first_of("{}<>\\") != std::string_view::npos) std::abort();
  }
  return 0;
}
