/*
 * Checks the text functions that turn a game's title into a comparison key and a run-together name
 * into separate words. They work on the text alone, so each test is a table, and a failing row
 * prints its input.
 */
#include "steam/titles.hpp"

#include <gtest/gtest.h>

namespace {

using namespace zelk::steam;

TEST(Titles, TitleKeysAndEditionFreeKeys) {
  struct Row {
    const char* input;
    const char* key;
    const char* edition_free;
  };
  // Signs such as (TM) go as a whole, then whatever is not a letter or number. "(t(c)m)" loses
  // (c), but the "(tm)" left over is not searched again, hence "tm". Edition words come off the
  // end repeatedly, unless nothing would remain: "GOTY" stays.
  const Row rows[] = {
      {"The Witcher® 3: Wild Hunt", "thewitcher3wildhunt", "thewitcher3wildhunt"},
      {"DOOM (TM)", "doom", "doom"},
      {"Rock(R) Band(c)", "rockband", "rockband"},
      {"Half-Life 2", "halflife2", "halflife2"},
      {"Fallout 4 Game of the Year Edition", "fallout4gameoftheyearedition", "fallout4"},
      {"Mafia II Definitive Edition GOTY", "mafiaiidefinitiveeditiongoty", "mafiaii"},
      {"Skyrim Special Edition", "skyrimspecialedition", "skyrimspecialedition"},
      {"GOTY", "goty", "goty"},
      {"Director's Cut", "directorscut", "directorscut"},
      {"(t(c)m)", "tm", "tm"},
      {"!!!", "", ""},
      {"Program Files (x86)", "programfilesx86", "programfilesx86"},
      {"ΟΔΥΣΣΕΥΣ", "οδυσσευς", "οδυσσευς"},         // final sigma
      {"Straße Ⅻ ½", "straßeⅻ½", "straßeⅻ½"},       // letter and other numbers kept
      {"Cafe\u0301 東京", "cafe東京", "cafe東京"},  // combining mark dropped
      {"Tomb Raider Remastered Deluxe Edition", "tombraiderremastereddeluxeedition", "tombraider"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(normalise_game_name(r.input), r.key) << r.input;
    EXPECT_EQ(edition_free_key(r.input), r.edition_free) << r.input;
  }
}

TEST(Titles, SpacedWords) {
  // A space goes between a small and a capital letter and between a letter and an ASCII digit, but
  // not after a digit: "R6Vegas" gives "R 6Vegas".
  const std::pair<const char*, const char*> rows[] = {
      {"DarkSoulsIII", "Dark Souls III"},
      {"witcher3", "witcher 3"},
      {"Game_Name-Act1.2", "Game Name Act 1 2"},
      {"R6Vegas", "R 6Vegas"},
      {"HTTPServer", "HTTPServer"},
      {"__my__game__", "my game"},
      {"ÉcoleÉté", "École Été"},
      {"Baldur's Gate 3", "Baldur's Gate 3"},
      {"  tabs\tand\u00A0nbsp  ", "tabs and nbsp"},
      {"level٣", "level٣"},  // non-ASCII digits get no space
      {"", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(split_title_words(in), out) << in;
}

}  // namespace
