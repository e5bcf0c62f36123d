#include "platform/languages.hpp"

#include <cstdlib>
#include <string_view>

namespace zelk::platform {
namespace {

// "fr_FR.UTF-8@euro" gives "fr-FR"; "C" and "POSIX" (with any codeset) give nothing.
std::string language_name(std::string_view locale) {
  auto cut = locale.find_first_of(".@");
  if (cut != std::string_view::npos) locale = locale.substr(0, cut);
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string out(locale);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

const char* non_empty_env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

}  // namespace

std::vector<std::string> preferred_languages() {
  std::vector<std::string> list;
  // LANGUAGE is the user's own ordered list, kept as given (a name listed twice
  // stays twice).
  if (const char* language = non_empty_env("LANGUAGE")) {
    std::string_view rest(language);
    for (;;) {
      auto colon = rest.find(':');
      if (auto name = language_name(rest.substr(0, colon)); !name.empty()) list.push_back(std::move(name));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // Then the locale that messages use: the first of LC_ALL, LC_MESSAGES, LANG that
  // is set. It is a fallback, so it adds only a language the list lacks.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = non_empty_env(var);
    if (!v) continue;
    auto name = language_name(v);
    bool listed = false;
    for (const auto& l : list) listed = listed || l == name;
    if (!name.empty() && !listed) list.push_back(std::move(name));
    break;
  }
  // Nothing usable anywhere is the failed system call: the one fallback "en".
  if (list.empty()) list.push_back("en");
  return list;
}

}  // namespace zelk::platform
