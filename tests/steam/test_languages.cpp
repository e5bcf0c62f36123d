/*
 * Checks how a list of preferred language tags becomes one Steam language name, first with given
 * lists and then through environment variables set by TempHome.
 */
#include "steam/languages.hpp"

#include <gtest/gtest.h>

#include "platform/languages.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace zelk::steam;

TEST(SteamLanguage, FirstMappedPreferredLanguage) {
  struct Row {
    std::vector<std::string> languages;
    const char* steam;
  };
  // The first tag with a mapping wins: sr-Latn-RS has none, so de-DE gives german. Without any
  // match, or with an empty list, the result is english.
  const Row rows[] = {
      {{"fr-FR", "en-US"}, "french"},
      {{"pt-BR"}, "brazilian"},
      {{"pt-PT"}, "portuguese"},
      {{"nb-NO"}, "norwegian"},
      {{"zh-CN"}, "schinese"},
      {{"zh-TW"}, "tchinese"},
      {{"zh-Hant-HK"}, "tchinese"},
      {{"zh-SG"}, "schinese"},
      {{"ZH"}, "schinese"},
      {{"zhx-mo"}, "tchinese"},
      {{"sr-Latn-RS", "de-DE"}, "german"},
      {{"ca-ES", "eu-ES"}, "english"},
      {{"pt_BR"}, "english"},
      {{"KO-KR"}, "koreana"},
      {{}, "english"},
  };
  for (const auto& r : rows) EXPECT_EQ(steam_language_for(r.languages), r.steam) << testing::PrintToString(r.languages);
}

TEST(SteamLanguage, ReadsTheUsersLanguagesAtEachCall) {
  zelk::testing::TempHome home;
  // These variables take precedence over LANG, so values inherited from the machine would change
  // the result.
  home.set_env("LANGUAGE", std::nullopt);
  home.set_env("LC_ALL", std::nullopt);
  home.set_env("LC_MESSAGES", std::nullopt);
  home.set_env("LANG", "pt_BR.UTF-8");
  EXPECT_EQ(zelk::platform::preferred_languages(), std::vector<std::string>{"pt-BR"});
  EXPECT_EQ(steam_language(), "brazilian");
  // LANG still says pt_BR, but LANGUAGE wins; sr_RS has no mapping, so de_DE decides.
  home.set_env("LANGUAGE", "sr_RS:de_DE");
  EXPECT_EQ(steam_language(), "german");
  home.set_env("LANGUAGE", std::nullopt);
  home.set_env("LANG", "C");
  EXPECT_EQ(zelk::platform::preferred_languages(), std::vector<std::string>{"en"});
  EXPECT_EQ(steam_language(), "english");
}

}  // namespace
