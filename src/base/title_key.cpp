#include "base/title_key.hpp"

#include <unicode/uchar.h>

#include "base/text.hpp"

namespace zelk::text {
namespace {

// One left-to-right pass; text that forms the mark only after a removal stays.
std::string remove_all(std::string_view s, std::string_view mark) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.substr(i, mark.size()) == mark) {
      i += mark.size();
      continue;
    }
    out += s[i++];
  }
  return out;
}

bool is_number_char(char32_t cp) {
  const auto type = u_charType(static_cast<UChar32>(cp));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

std::string title_key(std::string_view title) {
  std::string s = to_lower_full(title);
  s = remove_all(s, "(r)");
  s = remove_all(s, "(tm)");
  s = remove_all(s, "(c)");
  std::string out;
  for (char32_t cp : decode_utf8_lossy(s))
    if (is_alphabetic(cp) || is_number_char(cp)) append_utf8(out, cp);
  return out;
}

}  // namespace zelk::text
