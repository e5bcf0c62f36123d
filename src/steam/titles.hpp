#pragma once
// Game titles reduced for matching, and compact names spread into words.
#include <string>
#include <string_view>

namespace zelk::steam {

// The title key: lower case, without "(r)", "(tm)", "(c)", letters and digits only.
// "The Witcher® 3: Wild Hunt" gives "thewitcher3wildhunt".
std::string normalise_game_name(std::string_view title);

// The title key without trailing edition words ("Fallout 4 GOTY" gives "fallout4");
// a key that is only an edition word stays as it is.
std::string edition_free_key(std::string_view title);

// "DarkSoulsIII" gives "Dark Souls III", "Game_Name-Act1.2" gives "Game Name Act 1 2".
std::string split_title_words(std::string_view name);

}  // namespace zelk::steam
