/*
 * Picks one text from a per-language map by trying exact tag, Chinese script and primary subtag
 * for one preferred language before moving to the next. So with "fr-CA" then "en", a "fr" text
 * wins over an "en" one.
 */
#include <string_view>

#include "base/text.hpp"
#include "platform/languages.hpp"

namespace zelk::platform {
namespace {

// The part before the first '-' or '_', lower case.
std::string primary_subtag(std::string_view tag) { return text::ascii_lower(tag.substr(0, tag.find_first_of("-_"))); }

}  // namespace

std::optional<std::string> choose_language_text(const std::map<std::string, std::string>& texts,
                                                const std::vector<std::string>& languages) {
  for (const auto& tag : languages) {
    const std::string lower_tag = text::ascii_lower(tag);
    for (const auto& [k, v] : texts)
      if (text::ascii_lower(k) == lower_tag) return v;
    const std::string tag_primary = primary_subtag(tag);
    if (tag_primary == "zh") {
      bool traditional = false;
      for (std::string_view marker : {"-tw", "-hk", "-mo", "-hant"})
        if (lower_tag.find(marker) != std::string::npos) traditional = true;
      // When that key is missing, the subtag search below still applies: "zh-HK" with only "zh-CN"
      // in the map gets the "zh-CN" text.
      if (auto it = texts.find(traditional ? "zh-TW" : "zh-CN"); it != texts.end()) return it->second;
    }
    for (const auto& [k, v] : texts)
      if (primary_subtag(k) == tag_primary) return v;
  }
  if (auto it = texts.find("en"); it != texts.end()) return it->second;
  // Must come before begin() is dereferenced, which an empty map does not allow.
  if (texts.empty()) return std::nullopt;
  return texts.begin()->second;
}

}  // namespace zelk::platform
