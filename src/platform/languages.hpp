#pragma once
#include <string>
#include <vector>

namespace zelk::platform {

// The user's preferred display languages as names such as "fr-FR", in the user's
// order: the entries of LANGUAGE as listed (duplicates kept), then the first set of
// LC_ALL, LC_MESSAGES, LANG unless LANGUAGE already names it ("fr_FR.UTF-8" gives
// "fr-FR"; C and POSIX skipped); ["en"] when none is given. Read afresh each call.
std::vector<std::string> preferred_languages();

}  // namespace zelk::platform
