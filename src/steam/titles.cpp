#include "steam/titles.hpp"

#include <unicode/uchar.h>

#include <array>

#include "base/text.hpp"

namespace zelk::steam {
namespace {

constexpr std::array<std::string_view, 11> edition_suffixes{
    "gameoftheyearedition", "gotyedition", "goty",     "definitiveedition", "completeedition", "enhancededition",
    "standardedition",      "deluxeedition", "ultimateedition", "remastered", "directorscut"};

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

bool has(char32_t cp, UProperty p) { return u_hasBinaryProperty(static_cast<UChar32>(cp), p); }

}  // namespace

std::string normalise_game_name(std::string_view title) {
  std::string s = text::to_lower_full(title);
  s = remove_all(s, "(r)");
  s = remove_all(s, "(tm)");
  s = remove_all(s, "(c)");
  std::string out;
  for (char32_t cp : text::decode_utf8_lossy(s))
    if (text::is_alphabetic(cp) || is_number_char(cp)) text::append_utf8(out, cp);
  return out;
}

std::string edition_free_key(std::string_view title) {
  std::string key = normalise_game_name(title);
  for (;;) {
    bool cut = false;
    for (auto suffix : edition_suffixes) {
      if (key.size() > suffix.size() && key.ends_with(suffix)) {
        key.resize(key.size() - suffix.size());
        cut = true;
        break;
      }
    }
    if (!cut) return key;
  }
}

std::string split_title_words(std::string_view name) {
  std::u32string spaced;
  char32_t prev = U' ';
  for (char32_t cp : text::decode_utf8_lossy(name)) {
    if (cp == U'-' || cp == U'.' || cp == U'_') {
      spaced += U' ';
    } else if (cp >= U'0' && cp <= U'9' && text::is_alphabetic(prev)) {
      spaced += U' ';
      spaced += cp;
    } else if (has(cp, UCHAR_UPPERCASE) && has(prev, UCHAR_LOWERCASE)) {
      spaced += U' ';
      spaced += cp;
    } else {
      spaced += cp;
    }
    prev = cp;
  }
  std::string out;
  std::size_t i = 0;
  while (i < spaced.size()) {
    while (i < spaced.size() && text::is_white_space(spaced[i])) ++i;
    std::size_t start = i;
    while (i < spaced.size() && !text::is_white_space(spaced[i])) ++i;
    if (i == start) break;
    if (!out.empty()) out += ' ';
    out += text::encode_utf8(std::u32string_view(spaced).substr(start, i - start));
  }
  return out;
}

}  // namespace zelk::steam
