#include <array>
#include <string_view>
#include <utility>

#include "base/text.hpp"
#include "notices/notice.hpp"
#include "platform/languages.hpp"

namespace zelk::notices {
namespace {

using Row = std::pair<std::string_view, std::string_view>;

// In key byte order, as a per-language text is kept.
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

std::string_view primary(std::string_view tag) {
  auto cut = tag.find_first_of("-_");
  return cut == std::string_view::npos ? tag : tag.substr(0, cut);
}

const Row* exact(std::string_view key) {
  for (const Row& r : headings) {
    if (r.first == key) return &r;
  }
  return nullptr;
}

// The language rules of per-language texts: exact tag, the Chinese script rule,
// the same primary subtag; then "en", then the first key.
std::string_view choose(const std::vector<std::string>& languages) {
  for (const std::string& tag : languages) {
    for (const Row& r : headings) {
      if (text::ascii_iequals(r.first, tag)) return r.second;
    }
    std::string lower = text::ascii_lower(tag);
    if (text::ascii_lower(primary(tag)) == "zh") {
      bool traditional = lower.find("-tw") != std::string::npos || lower.find("-hk") != std::string::npos ||
                         lower.find("-mo") != std::string::npos || lower.find("-hant") != std::string::npos;
      if (const Row* r = exact(traditional ? "zh-TW" : "zh-CN")) return r->second;
    }
    for (const Row& r : headings) {
      if (text::ascii_iequals(primary(r.first), primary(tag))) return r.second;
    }
  }
  if (const Row* r = exact("en")) return r->second;
  return headings.front().second;
}

}  // namespace

std::string notice_title_for(const std::vector<std::string>& languages) { return std::string(choose(languages)); }

std::string notice_title() { return notice_title_for(platform::preferred_languages()); }

}  // namespace zelk::notices
