#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelk::platform {

// The user's preferred display languages as names such as "fr-FR", in the user's
// order: the entries of LANGUAGE as listed (duplicates kept), then the first set of
// LC_ALL, LC_MESSAGES, LANG unless LANGUAGE already names it ("fr_FR.UTF-8" gives
// "fr-FR"; C and POSIX skipped); ["en"] when none is given. Read afresh each call.
std::vector<std::string> preferred_languages();

// The one rule that picks a text of a per-language map (keys in byte order) for
// the preferred languages: for each language in turn, the key equal to the whole
// tag (ASCII case ignored); for Chinese, zh-TW when the tag has -tw, -hk, -mo or
// -hant, else zh-CN; the first key of the same primary subtag. Then "en", then the
// first key. Nothing only for an empty map.
std::optional<std::string> choose_language_text(const std::map<std::string, std::string>& texts,
                                                const std::vector<std::string>& languages);

}  // namespace zelk::platform
