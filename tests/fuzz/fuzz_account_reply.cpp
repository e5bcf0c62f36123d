// Account server replies from untrusted bytes, read as the requests read them: a
// body that is UTF-8 and one JSON value. No crash; the error code becomes a
// sentence; a reply handed on in key order writes and reads back as itself, and
// sorting again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "account/requests.hpp"
#include "base/json.hpp"
#include "base/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!zelk::text::is_valid_utf8(bytes)) return 0;
  auto body = zelk::parse_json(bytes);
  if (!body) return 0;
  if (body->is_object()) {
    if (auto error = body->find("error"); error != body->end() && error->is_string())
      if (zelk::account::account_error_text(error->get_ref<const std::string&>()).empty()) std::abort();
    for (const char* key : {"share", "requests", "id"})
      if (auto it = body->find(key); it != body->end()) (void)zelk::account::is_positive_i64(&*it);
  }
  const zelk::Json sorted = zelk::account::sorted_json(*body);
  if (sorted.size() != body->size()) std::abort();
  const std::string text = zelk::write_json(sorted);
  if (zelk::write_json(zelk::account::sorted_json(sorted)) != text) std::abort();
  auto again = zelk::parse_json(text);
  if (!again || *again != sorted) std::abort();
  return 0;
}
