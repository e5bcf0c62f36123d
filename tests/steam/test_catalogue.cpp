/*
 * Checks how achievement lists are parsed, how a text is picked for the user's languages, how
 * unlocks are counted and how icons become data URLs. parse_catalogue works on text alone;
 * read_catalogue finds that text by game id, localised_catalogue settles the language, and
 * achievement_progress joins the definitions with the rows of achievements/<id>.txt. Tests that
 * need files use a temporary home of their own. Some of them change a file and ask again, so an
 * answer remembered from an earlier call would fail them.
 */
#include "steam/catalogue.hpp"

#include <gtest/gtest.h>

#include "steam/achievement_list.hpp"
#include "steam/progress.hpp"
#include "steam_fixtures.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace zelk::steam;
using zelk::testing::TempHome;
using zelk::testing::write_file;
namespace fs = std::filesystem;

// The path is spelled out here and not taken from achievement_list_path, so a change of the folder
// layout shows up as failing tests.
fs::path list_file(const fs::path& data, std::string_view id) {
  return data / "zelk-library/achievements" / (std::string(id) + ".json");
}

TEST(Catalogue, Forms) {
  struct Row {
    std::string text;
    bool reads;
  };
  // One bad item refuses the whole text. Ids must be whole numbers that fit 32 bits: 4294967296 is
  // 2^32, one too many. A repeated key is refused where the reader knows the key (id, name, items)
  // but passes in unknown members and language maps. A null is accepted for unlocked but not for
  // desc. In the row with both x and items, the repeated name causes the refusal, not the repeat
  // inside the skipped x.
  const std::vector<Row> rows = {
      {"[]", true},
      {R"({"items": []})", true},
      {R"({"unlocked": "Bravo"})", false},
      {R"([{"id": 1}])", false},
      {R"([{"id": -1, "name": "n"}])", false},
      {R"([{"id": 1.5, "name": "n"}])", false},
      {R"([{"id": 4294967296, "name": "n"}])", false},
      {R"([{"id": 1, "name": "n", "secret": 1}])", false},
      {R"([{"id": 1, "name": 5}])", false},
      {R"([{"id": 1, "name": {"fr": 5}}])", false},
      {R"([{"id": 1, "name": "n", "desc": null}])", false},
      {R"([{"id": 1, "name": "n", "id": 2}])", false},
      {R"([{"id": 1, "name": "n", "other": 1, "other": 2}])", true},
      {R"([{"id": 1, "name": {"fr": "a", "fr": "b"}}])", true},
      {R"({"items": [], "items": []})", false},
      {R"({"items": [], "x": [{"id": 1, "id": 2}], "unlocked": null})", true},  // skipped, whatever it holds
      {R"({"x": [{"items": 1, "items": 2}], "items": [{"id": 1, "name": "n", "name": "m"}]})", false},
      {R"({"items": [], "unlocked": null})", true},
      {R"({"items": [], "unlocked": 3})", false},
      {R"({"items": {}})", false},
      {R"("text")", false},
      {R"([] [])", false},
      {"\xEF\xBB\xBF[]", false},
      {"[{\"id\": 1, \"name\": \"\xFF\"}]", false},
  };
  for (const auto& r : rows) EXPECT_EQ(parse_catalogue(r.text).has_value(), r.reads) << r.text;

  // Members may come in any order: unlocked stands before items, and the second item ends with its
  // id. The first item leaves out desc, score and secret, which then read as an empty string, 0
  // and false.
  auto cat = parse_catalogue(R"({"unlocked": {"fr": "Bravo", "en": "Well done"}, "x": [1], "items": [
      {"id": 3, "name": {"fr": "a", "fr": "b", "en": "c"}},
      {"secret": true, "score": 20, "desc": "d", "name": "plain", "id": 4}]})");
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->form, RawCatalogue::Form::full);
  ASSERT_EQ(cat->items.size(), 2u);
  EXPECT_EQ(std::get<TextMap>(cat->items[0].name.value),
            (TextMap{{"en", "c"}, {"fr", "b"}}));  // the last repeat counts
  EXPECT_EQ(std::get<std::string>(cat->items[0].desc.value), "");
  EXPECT_EQ(cat->items[0].score, 0u);
  EXPECT_FALSE(cat->items[0].secret);
  EXPECT_EQ(cat->items[1].score, 20u);
  EXPECT_TRUE(cat->items[1].secret);
  ASSERT_TRUE(cat->unlocked);
  EXPECT_EQ(std::get<TextMap>(cat->unlocked->value).at("fr"), "Bravo");
}

// A stored Steam list and a game's own catalogue share one path, so the catalogue reader has to
// accept the stored form too. Such a list gives no unlocked text and scores of 0.
TEST(Catalogue, StoredListReadsAsFullCatalogue) {
  TempHome home;
  write_file(list_file(home.data_folder(), "spacewar"),
             zelk::testing::read_file(zelk::testing::steam_fixtures() / "kept/golden.json"));
  auto cat = read_catalogue(home.data_folder(), "spacewar");
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->form, RawCatalogue::Form::full);
  EXPECT_FALSE(cat->unlocked);
  ASSERT_EQ(cat->items.size(), 2u);
  EXPECT_EQ(cat->items[1].id, 258u);
  EXPECT_TRUE(cat->items[1].secret);
  EXPECT_EQ(cat->items[1].score, 0u);
}

TEST(Catalogue, BadIdsTouchNoFile) {
  TempHome home;
  // Joined to the achievements folder, the id "../x" would spell the path of this valid list, so
  // the id itself has to be refused.
  write_file(home.data_folder() / "zelk-library/x.json", "[]");
  for (std::string_view id : {"a_b", "a b", "a.b", "é", "../x", "", "@zelk"})
    EXPECT_FALSE(read_catalogue(home.data_folder(), id)) << id;
}

TEST(ChooseText, Table) {
  const TextMap en_fr{{"en", "A"}, {"fr", "B"}};
  const TextMap zh{{"zh-CN", "A"}, {"zh-TW", "B"}};
  const TextMap tw_only{{"zh-TW", "B"}};
  const TextMap en_gb{{"en", "E"}, {"en-GB", "G"}};
  const TextMap de_fr{{"de", "X"}, {"fr", "Y"}};
  const TextMap upper_en{{"EN", "E"}, {"fr", "F"}};
  const TextMap separators{{"-x", "S"}, {"en", "E"}};
  struct Row {
    const TextMap* map;
    std::vector<std::string> tags;
    std::optional<std::string> result;
  };
  // Tags are tried in turn before English, so de then fr gives B, and English comes before the
  // map's first entry, which it-IT gets. Case is ignored, also for the English fallback. For
  // Chinese the script outweighs the region: zh-Hant-CN gets the zh-TW text, while zh-CN still
  // takes zh-TW when nothing else is there. The tag _y meets the key -x because nothing stands
  // before the separator in either.
  const Row rows[] = {
      {&en_fr, {"fr-FR"}, "B"},   {&en_fr, {"de-DE"}, "A"},   {&en_fr, {"FR"}, "B"},       {&en_fr, {}, "A"},
      {&zh, {"zh-HK"}, "B"},      {&zh, {"zh-Hant-CN"}, "B"}, {&zh, {"zh-SG"}, "A"},       {&zh, {"zh"}, "A"},
      {&zh, {"zh_TW"}, "A"},      {&tw_only, {"zh-CN"}, "B"}, {&en_gb, {"en-GB"}, "G"},    {&en_gb, {"en-AU"}, "E"},
      {&de_fr, {"it-IT"}, "X"},   {&upper_en, {"de"}, "E"},   {&en_fr, {"de", "fr"}, "B"}, {&separators, {"_y"}, "S"},
      {&separators, {"pt"}, "E"},
  };
  for (const auto& r : rows) EXPECT_EQ(choose_text(*r.map, r.tags), r.result) << testing::PrintToString(r.tags);
  EXPECT_EQ(choose_text({}, {"fr"}), std::nullopt);
}

TEST(LocalisedCatalogue, TextsProgressAndCounts) {
  TempHome home;
  const fs::path data = home.data_folder();
  EXPECT_TRUE(localised_catalogue(data, "none", {"fr"}).empty());
  EXPECT_FALSE(achievement_progress(data, "none"));

  // The first desc has neither French nor English, so its first entry, uno, is used. An empty name
  // map gives an empty string. Id 4 is defined twice and both definitions stay, which makes three.
  write_file(list_file(data, "own"), R"([
      {"id": 1, "name": {"fr": "Un", "en": "One"}, "desc": {"es": "uno", "it": "uno-it"}, "score": 10},
      {"id": 4, "name": {}, "secret": true},
      {"id": 4, "name": "Four again"}])");
  auto fr = localised_catalogue(data, "own", {"fr-CA", "en-US"});
  ASSERT_EQ(fr.size(), 3u);
  EXPECT_EQ(fr[0], (LocalDef{"Un", "uno", 1, 10, false}));
  EXPECT_EQ(fr[1], (LocalDef{"", "", 4, 0, true}));
  EXPECT_EQ(localised_catalogue(data, "own", {"de-DE"})[0].name, "One");
  EXPECT_EQ(localised_catalogue(data, "own", {})[0].name, "One");

  EXPECT_EQ(achievement_progress(data, "own"), (std::pair<std::uint64_t, std::uint64_t>{0, 3}));
  // The row of id 4 unlocks both definitions with that id, hence 2 of 3. Id 1 is at 100 percent
  // but its time is 0, so it does not count, and id 99 is not defined.
  write_file(data / "achievements/own.txt", "4 100 50\n1 100 0\n99 100 7\n");
  EXPECT_EQ(achievement_progress(data, "own"), (std::pair<std::uint64_t, std::uint64_t>{2, 3}));

  // A list without definitions gives no progress at all, not 0 of 0.
  write_file(list_file(data, "empty"), "[]");
  EXPECT_FALSE(achievement_progress(data, "empty"));
  EXPECT_FALSE(achievement_progress(data, "@zelk"));
}

TEST(AchievementIcon, PngFirstThenJpg) {
  TempHome home;
  const fs::path icons = home.data_folder() / "achievements/icons/g";
  EXPECT_FALSE(achievement_icon_url(home.data_folder(), "g", 1));
  // The bytes are no real JPEG: the media type follows the file's extension, not its content.
  write_file(icons / "1.jpg", "ab");
  EXPECT_EQ(achievement_icon_url(home.data_folder(), "g", 1), "data:image/jpeg;base64,YWI=");
  write_file(icons / "1.png", "abc");
  EXPECT_EQ(achievement_icon_url(home.data_folder(), "g", 1), "data:image/png;base64,YWJj");
  fs::remove(icons / "1.png");
  fs::create_directories(icons / "1.png");  // unreadable png: the jpg
  EXPECT_EQ(achievement_icon_url(home.data_folder(), "g", 1), "data:image/jpeg;base64,YWI=");
  // An empty file still counts as read, so the URL ends right after its comma.
  write_file(icons / "2.png", "");
  EXPECT_EQ(achievement_icon_url(home.data_folder(), "g", 2), "data:image/png;base64,");
  write_file(home.data_folder() / "achievements/icons/1.png", "x");
  EXPECT_FALSE(achievement_icon_url(home.data_folder(), "..", 1));
}

}  // namespace
