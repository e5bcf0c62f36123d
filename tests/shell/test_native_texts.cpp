// The shell's own texts come from the page's tables, chosen as the page chooses.
#include <gtest/gtest.h>

#include "shell/native_texts.hpp"

namespace zelk::shell {
namespace {

// The first language that has a table wins: "ja-JP" has none, so "it" is taken, and with nothing
// left the choice is "en". Case is ignored, and a region without its own table goes to a related
// one, as "zh-HK" to "zh-TW".
TEST(NativeTexts, TheTableIsChosenAsThePageChoosesIt) {
  struct Case {
    std::vector<std::string> languages;
    const char* table;
  } cases[] = {
      {{"de-DE"}, "de"},       {{"fr-FR", "de-DE"}, "fr"}, {{"pt-PT"}, "pt-BR"},
      {{"zh-HK"}, "zh-TW"},    {{"zh-Hant-TW"}, "zh-TW"},  {{"zh-SG"}, "zh-CN"},
      {{"ja-JP", "it"}, "it"}, {{"ja-JP"}, "en"},          {{}, "en"},
      {{"PT-br"}, "pt-BR"},
  };
  for (const auto& c : cases) EXPECT_EQ(table_for(c.languages), c.table) << ::testing::PrintToString(c.languages);
}

// The French text is itself the key, so a text without an entry comes back unchanged, even for
// "en-US".
TEST(NativeTexts, ATextIsTranslatedOrLeftFrench) {
  EXPECT_EQ(translate_native("Quitter Zelk", {"en-US"}), "Quit Zelk");
  EXPECT_EQ(translate_native("Quitter Zelk", {"de-DE"}), "Zelk beenden");
  EXPECT_EQ(translate_native("Quitter Zelk", {"fr-FR"}), "Quitter Zelk");
  EXPECT_EQ(translate_native("un texte sans entrée", {"en-US"}), "un texte sans entrée");
}

}  // namespace
}  // namespace zelk::shell
