/*
 * Turns an ordered list of language tags into the single word Steam uses for a language. Each tag
 * is lower-cased, tested as Chinese, looked up whole in a fixed table, then looked up by the part
 * before its first hyphen. The first tag that yields a word wins, so the caller's order is the
 * user's preference.
 */
#include "steam/languages.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "base/text.hpp"
#include "platform/languages.hpp"

namespace zelk::steam {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 26> steam_words{{
    {"fr", "french"},       {"en", "english"},    {"de", "german"},    {"es", "spanish"},   {"it", "italian"},
    {"pt-br", "brazilian"}, {"pt", "portuguese"}, {"pl", "polish"},    {"cs", "czech"},     {"ru", "russian"},
    {"tr", "turkish"},      {"ja", "japanese"},   {"ko", "koreana"},   {"nl", "dutch"},     {"da", "danish"},
    {"fi", "finnish"},      {"nb", "norwegian"},  {"no", "norwegian"}, {"sv", "swedish"},   {"hu", "hungarian"},
    {"ro", "romanian"},     {"el", "greek"},      {"bg", "bulgarian"}, {"uk", "ukrainian"}, {"vi", "vietnamese"},
    {"th", "thai"},
}};

const std::string_view* lookup(std::string_view code) {
  for (const auto& row : steam_words)
    if (row.first == code) return &row.second;
  return nullptr;
}

}  // namespace

std::string steam_language_for(const std::vector<std::string>& languages) {
  for (const auto& tag : languages) {
    const std::string lower = text::to_lower_full(tag);
    // Chinese has no row in the table and is split by script or region here: "zh-Hant" and "zh-TW"
    // give "tchinese", while "zh" and "zh-CN" give "schinese".
    if (lower.starts_with("zh")) {
      for (std::string_view marker : {"-tw", "-hk", "-mo", "-hant"})
        if (lower.find(marker) != std::string::npos) return "tchinese";
      return "schinese";
    }
    if (auto* word = lookup(lower)) return std::string(*word);
    // "fr-CA" ends up at "fr" this way. The whole tag has to be tried first, or "pt-BR" would
    // become "portuguese" instead of "brazilian".
    if (auto* word = lookup(std::string_view(lower).substr(0, lower.find('-')))) return std::string(*word);
  }
  return "english";
}

std::string steam_language() { return steam_language_for(platform::preferred_languages()); }

}  // namespace zelk::steam
