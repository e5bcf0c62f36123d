#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "library/library_file.hpp"

namespace zelk::library {

// The id of a new game: its lower-cased name's ASCII letters and digits in runs
// joined by single hyphens ("jeu" when none), made unique against the library
// with "-2", "-3" and so on.
std::string make_game_id(std::string_view trimmed_name, const std::vector<Game>& games);

}  // namespace zelk::library
