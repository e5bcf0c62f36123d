#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "notices/notice.hpp"
#include "platform/languages.hpp"

namespace zelk::notices {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

// The heading of each language, as a per-language text is kept.
constexpr std::array<Row, 12> headings{{
    {"cs", "Úspěch odemčen"},
    {"de", "Erfolg freigeschaltet"},
    {"en", "Achievement unlocked"},
    {"es", "Logro desbloqueado"},
    {"fr", "Succès débloqué"},
    {"it", "Obiettivo sbloccato"},
    {"pl", "Osiągnięcie odblokowane"},
    {"pt-BR", "Conquista desbloqueada"},
    {"ru", "Достижение получено"},
    {"tr", "Başarım açıldı"},
    {"zh-CN", "成就已解锁"},
    {"zh-TW", "成就已解鎖"},
}};

}  // namespace

// Chosen by the same rule as every per-language text of the catalogues.
std::string notice_title_for(const std::vector<std::string>& languages) {
  const std::map<std::string, std::string> texts(headings.begin(), headings.end());
  return platform::choose_language_text(texts, languages).value_or("");
}

std::string notice_title() { return notice_title_for(platform::preferred_languages()); }

}  // namespace zelk::notices
