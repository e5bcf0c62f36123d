#pragma once
// Steam's own word for the user's language ("french", "brazilian", "schinese").
#include <string>
#include <vector>

namespace zelk::steam {

// The first preferred language that Steam has a word for; "english" otherwise.
std::string steam_language_for(const std::vector<std::string>& languages);

// steam_language_for(the user's preferred display languages, read afresh).
std::string steam_language();

}  // namespace zelk::steam
