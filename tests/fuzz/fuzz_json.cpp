// libFuzzer harness for the strict JSON reader and the settings decoder: no input
// may crash them, and whatever the reader accepts must come back unchanged
// through the writer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "settings/launcher.hpp"

namespace {

[[noreturn]] void broken() { __builtin_trap(); }

void check_round_trip(const zelk::Json& value) {
  std::string written = zelk::write_json(value);
  auto again = zelk::parse_json(written);
  if (!again || *again != value || zelk::write_json(*again) != written) broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  auto strict = zelk::parse_json(bytes);
  if (strict) {
    check_round_trip(*strict);
    (void)zelk::describe_json_value(*strict);
    (void)zelk::json_to_u32(*strict);
    auto launcher = zelk::settings::decode_launcher(*strict);
    if (launcher) {
      // A decoded record writes back as the eight fields and decodes to itself.
      auto again = zelk::settings::decode_launcher(zelk::settings::launcher_to_json(*launcher));
      if (!again || !(*again == *launcher)) broken();
    }
  }

  zelk::JsonReadOptions lenient;
  lenient.refuse_duplicate_keys = false;
  auto loose = zelk::parse_json(bytes, lenient);
  // Refusing duplicates can only refuse more.
  if (strict && !loose) broken();
  if (loose) check_round_trip(*loose);

  zelk::JsonReadOptions shallow;
  shallow.max_depth = 3;
  auto flat = zelk::parse_json(bytes, shallow);
  if (flat && !strict) broken();
  return 0;
}
