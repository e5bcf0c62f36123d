#pragma once
#include <string>
#include <vector>

namespace zelk::platform {

// The user's preferred display languages as names such as "fr-FR", in the user's
// order, from LANGUAGE, then LC_ALL, LC_MESSAGES, LANG ("fr_FR.UTF-8" gives
// "fr-FR"; C and POSIX skipped); ["en"] when none is given.
std::vector<std::string> preferred_languages();

}  // namespace zelk::platform
