/*
 * Checks how preferred_languages builds its list from the locale variables. The entries of
 * LANGUAGE come first, then the first non-empty one of LC_ALL, LC_MESSAGES and LANG. Encoding and
 * modifier are cut, C and POSIX count for nothing, and a list that would stay empty becomes "en".
 */
#include <gtest/gtest.h>

#include "platform/languages.hpp"
#include "support/temp_home.hpp"

namespace zelk::platform {
namespace {

using List = std::vector<std::string>;

TEST(PreferredLanguages, FromTheLocaleVariables) {
  // A null pointer means unset, "" means set but empty. A repeat within LANGUAGE stays, as in
  // fr:en:fr, but the locale is not added twice: fr_FR:en_US with LANG=fr_FR.UTF-8 gives two
  // entries, not three.
  struct Case {
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    List expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", {"fr-FR"}},
      {"fr_FR:en_US", nullptr, nullptr, "fr_FR.UTF-8", {"fr-FR", "en-US"}},
      {"fr:en:fr", nullptr, nullptr, nullptr, {"fr", "en", "fr"}},
      {"pt_BR::zh_TW", nullptr, nullptr, "de_DE.UTF-8", {"pt-BR", "zh-TW", "de-DE"}},
      {nullptr, "it_IT.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8", {"it-IT"}},
      {nullptr, nullptr, "es_ES.UTF-8@euro", "de_DE.UTF-8", {"es-ES"}},
      {nullptr, "", nullptr, "sr_RS@latin", {"sr-RS"}},
      {nullptr, nullptr, nullptr, "C.UTF-8", {"en"}},
      {"C:POSIX", nullptr, nullptr, "POSIX", {"en"}},
      {nullptr, nullptr, nullptr, nullptr, {"en"}},
      {"", nullptr, nullptr, "", {"en"}},
  };
  for (const auto& c : cases) {
    testing::TempHome home;
    // Each row sets or clears all four variables, so the locale of the machine running the test
    // cannot add an entry.
    home.set_env("LANGUAGE", c.language ? std::optional<std::string>(c.language) : std::nullopt);
    home.set_env("LC_ALL", c.lc_all ? std::optional<std::string>(c.lc_all) : std::nullopt);
    home.set_env("LC_MESSAGES", c.lc_messages ? std::optional<std::string>(c.lc_messages) : std::nullopt);
    home.set_env("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
    EXPECT_EQ(preferred_languages(), c.expected) << (c.language ? c.language : "-") << " / " << (c.lang ? c.lang : "-");
  }
}

TEST(PreferredLanguages, AreReadAfreshOnEveryCall) {
  testing::TempHome home;
  home.set_env("LANGUAGE", std::nullopt);
  home.set_env("LC_ALL", std::nullopt);
  home.set_env("LC_MESSAGES", std::nullopt);
  home.set_env("LANG", "fr_FR.UTF-8");
  EXPECT_EQ(preferred_languages(), List{"fr-FR"});
  home.set_env("LANG", "en_GB.UTF-8");
  EXPECT_EQ(preferred_languages(), List{"en-GB"});
}

}  // namespace
}  // namespace zelk::platform
