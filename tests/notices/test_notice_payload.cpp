/*
 * Pins the exact JSON text a notice is written as and the heading chosen for a list of language
 * tags. Both serialization tests start from the same sample notice and pass it through
 * serialize_notice and then write_json, so a renamed key, a moved field or another number format
 * shows as a text difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "notices/notice.hpp"

namespace zelk::notices {
namespace {

// icon_url and mark stay unset, which is why both are expected as null in the first test.
Notice test_notice() {
  Notice n;
  n.heading = "Succès débloqué";
  n.game = "Zelk";
  n.name = "Succès d’essai";
  n.score = 20;
  n.seq = 1;
  n.place = "right";
  n.scale = 0.85;
  return n;
}

TEST(SerializeNotice, KeysInFieldOrderCompactWithUtf8Unescaped) {
  EXPECT_EQ(write_json(serialize_notice(test_notice())),
            "{\"heading\":\"Succès débloqué\",\"game\":\"Zelk\",\"name\":\"Succès d’essai\",\"score\":20,"
            "\"icon_url\":null,\"mark\":null,\"seq\":1,\"place\":\"right\",\"scale\":0.85}");
}

TEST(SerializeNotice, ValueForms) {
  Notice n = test_notice();
  n.icon_url = "data:image/png;base64,AA==";
  n.mark = "crown";
  n.name = "a\"b\\c\nd\x01";
  n.score = std::numeric_limits<std::uint32_t>::max();
  // The largest 64-bit value has to keep its last digit, which it would lose on a way through a
  // double.
  n.seq = std::numeric_limits<std::uint64_t>::max();
  n.scale = 1.0;
  EXPECT_EQ(
      write_json(serialize_notice(n)),
      "{\"heading\":\"Succès débloqué\",\"game\":\"Zelk\",\"name\":\"a\\\"b\\\\c\\nd\\u0001\",\"score\":4294967295,"
      "\"icon_url\":\"data:image/png;base64,AA==\",\"mark\":\"crown\",\"seq\":18446744073709551615,"
      "\"place\":\"right\",\"scale\":1.0}");
  // JSON has no number for NaN or infinity, so these must become null.
  const std::pair<double, const char*> scales[] = {
      {0.0, "0.0"}, {0.72, "0.72"}, {std::nan(""), "null"}, {INFINITY, "null"}, {-INFINITY, "null"}};
  for (auto [scale, text] : scales) {
    n.scale = scale;
    EXPECT_EQ(write_json(serialize_notice(n)["scale"]), text);
  }
}

TEST(NoticeTitle, FollowsThePreferredLanguages) {
  // The first language that has a title wins: ja-JP is passed over for de-DE, but alone it ends at
  // English.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"fr-FR", "en-US"}, "Succès débloqué"},
      {{"FR"}, "Succès débloqué"},
      {{"ja-JP", "de-DE"}, "Erfolg freigeschaltet"},
      {{"pt-PT"}, "Conquista desbloqueada"},
      {{"pt-br"}, "Conquista desbloqueada"},
      {{"zh-HK"}, "成就已解鎖"},
      {{"zh-MO"}, "成就已解鎖"},
      {{"zh-Hant-TW"}, "成就已解鎖"},
      {{"zh-tw"}, "成就已解鎖"},
      {{"zh-SG"}, "成就已解锁"},
      {{"zh-Hans-CN"}, "成就已解锁"},
      {{"zh"}, "成就已解锁"},
      {{"zh_TW"}, "成就已解锁"},  // "_tw" is not "-tw"
      {{"ja-JP"}, "Achievement unlocked"},
      {{}, "Achievement unlocked"},
      {{"en-US", "fr-FR"}, "Achievement unlocked"},
      {{"ru_RU"}, "Достижение получено"},
  };
  for (auto& [languages, want] : cases) {
    EXPECT_EQ(notice_title_for(languages), want) << (languages.empty() ? "(none)" : languages[0]);
  }
}

}  // namespace
}  // namespace zelk::notices
