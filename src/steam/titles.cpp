/*
 * Builds two comparison keys and one readable spelling from a title. Both keys start from
 * text::title_key, so they differ only by the edition words cut off. No state is kept between
 * calls.
 */
#include "steam/titles.hpp"

#include <unicode/uchar.h>

#include <array>

#include "base/text.hpp"
#include "base/title_key.hpp"

namespace zelk::steam {
namespace {

// Matched against a finished title key, so each entry must itself be in key form: lower case, no
// spaces or punctuation.
constexpr std::array<std::string_view, 11> edition_suffixes{
    "gameoftheyearedition", "gotyedition",     "goty",          "definitiveedition", "completeedition",
    "enhancededition",      "standardedition", "deluxeedition", "ultimateedition",   "remastered",
    "directorscut"};

bool has(char32_t cp, UProperty p) { return u_hasBinaryProperty(static_cast<UChar32>(cp), p); }

}  // namespace

std::string normalise_game_name(std::string_view title) { return text::title_key(title); }

std::string edition_free_key(std::string_view title) {
  std::string key = normalise_game_name(title);
  // Starts over after each cut, since editions stack: "fallout4deluxeeditiongoty" loses "goty",
  // then "deluxeedition", and leaves "fallout4".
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
    // Holds the source character, not the space just written. "III" stays whole because its
    // letters follow capitals, and "12" because 2 follows a digit.
    prev = cp;
  }
  // Runs of white space shrink to one space, and none is left at either end.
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
