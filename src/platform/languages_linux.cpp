#include "platform/languages.hpp"

#include <cstdlib>
#include <string_view>

namespace zelk::platform {
namespace {

// "fr_FR.UTF-8@euro" gives "fr-FR"; "C" and "POSIX" give nothing.
std::string language_name(std::string_view locale) {
  auto cut = locale.find_first_of(".@");
  if (cut != std::string_view::npos) locale = locale.substr(0, cut);
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string out(locale);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

void add_unique(std::vector<std::string>& list, std::string name) {
  if (name.empty()) return;
  for (const auto& l : list)
    if (l == name) return;
  list.push_back(std::move(name));
}

}  // namespace

std::vector<std::string> preferred_languages() {
  std::vector<std::string> list;
  // LANGUAGE is a colon-separated priority list; it only counts when a locale is set.
  if (const char* language = std::getenv("LANGUAGE"); language && *language) {
    std::string_view rest(language);
    while (!rest.empty()) {
      auto colon = rest.find(':');
      add_unique(list, language_name(rest.substr(0, colon)));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    add_unique(list, language_name(v));
    break;
  }
  if (list.empty()) list.push_back("en");
  return list;
}

}  // namespace zelk::platform
