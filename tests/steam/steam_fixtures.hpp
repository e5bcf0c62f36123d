/*
 * Builds the schema and one user's statistics for app 480 in memory, and gives the folder of the
 * stored fixtures. The two builders describe the same four achievements, so an entry changed in
 * one has to be changed in the other.
 */
#pragma once
// The binary stats fixtures under tests/fixtures/steam/steam/appcache/stats, as the
// test-side writer builds them.
#include <filesystem>
#include <string>

#include "support/steam_kv_writer.hpp"

namespace zelk::testing {

// Starts from the source folder, so the tests find the files from whatever directory they run in.
inline std::filesystem::path steam_fixtures() {
  return std::filesystem::path(ZELK_SOURCE_DIR) / "tests/fixtures/steam";
}

// The entries differ in what they lack: the third has English only and no grey icon, the fourth
// has a French name but no French description and no icon at all. The second is the only one with
// the flag set.
inline std::string fixture_schema_480() {
  return schema_file(480, "Spacewar",
                     {
                         {1,
                          0,
                          "ACH_WIN_ONE_GAME",
                          {{"english", "Winner"}, {"french", "Gagnant"}},
                          {{"english", "Win one game."}, {"french", "Gagner une partie."}},
                          false,
                          "a1b2c3.jpg",
                          "a1b2c3_gray.jpg"},
                         {1,
                          1,
                          "ACH_WIN_100_GAMES",
                          {{"english", "Champion"}, {"french", "Champion"}},
                          {{"english", "Win 100 games."}, {"french", "Gagner 100 parties."}},
                          true,
                          "d4e5f6.jpg",
                          "d4e5f6_gray.jpg"},
                         {1,
                          2,
                          "ACH_TRAVEL_FAR_ACCUM",
                          {{"english", "Interstellar"}},
                          {{"english", "Travel far."}},
                          false,
                          "0718.jpg",
                          ""},
                         {3,
                          7,
                          "ACH_TRAVEL_FAR_SINGLE",
                          {{"english", "Orbiter"}, {"french", "Orbiteur"}},
                          {{"english", "Go far in one game."}},
                          false,
                          "",
                          ""},
                     });
}

// The first two numbers of each row are the pair that opens the matching schema entry; {3, 7} is
// ACH_TRAVEL_FAR_SINGLE.
inline std::string fixture_user_stats_480() {
  return user_stats_file({{1, 0, 1700000000}, {1, 1, 0}, {1, 2, 1700000500}, {3, 7, 1700001000}});
}

}  // namespace zelk::testing
