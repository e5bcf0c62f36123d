/*
 * Translates the shell's own French texts. The tables are taken from the page's script once, a
 * code is chosen from the user's languages in their order, and the French text is the key looked
 * up under that code. Each failure on the way, from a missing script to a missing entry, ends in
 * the French text itself.
 */
#include "shell/native_texts.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/json.hpp"
#include "shell/assets.hpp"

namespace zelk::shell {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The tables as the page gets them: locales.js is one assignment of a JSON
// object, so the native side reads the very same entries.
const Json& tables() {
  // Set once, on first use: a script that cannot be read or parsed leaves an empty object for the
  // rest of the process.
  static const Json read = [] {
    const std::optional<std::string> script = asset_bytes("/locales.js");
    if (!script) return Json::object();
    const std::size_t open = script->find('{');
    const std::size_t close = script->rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open) return Json::object();
    auto parsed = parse_json(std::string_view(*script).substr(open, close - open + 1));
    return parsed && parsed->is_object() ? *parsed : Json::object();
  }();
  return read;
}

}  // namespace

std::string table_for(const std::vector<std::string>& languages) {
  // The source language has no table, so its code is added by hand; without it a user with "fr"
  // then "en" would get English.
  std::vector<std::string> codes{"fr"};
  for (const auto& [code, table] : tables().items()) codes.push_back(code);
  for (const std::string& tag : languages) {
    const std::string low = lower(tag);
    for (const std::string& c : codes)
      if (lower(c) == low) return c;
    // "de-AT" gives "de"; with no separator the position is npos and the base is the whole tag.
    const std::string base = low.substr(0, low.find_first_of("-_"));
    if (base == "zh") {
      const bool traditional = low.find("-tw") != std::string::npos || low.find("-hk") != std::string::npos ||
                               low.find("-mo") != std::string::npos || low.find("-hant") != std::string::npos;
      // Reached only when the full tag has no table of its own: "zh-HK" then gives "zh-TW", a bare
      // "zh" gives "zh-CN".
      return traditional ? "zh-TW" : "zh-CN";
    }
    for (const std::string& c : codes)
      if (lower(c.substr(0, c.find('-'))) == base) return c;
  }
  return "en";
}

std::string translate_native(std::string_view french, const std::vector<std::string>& languages) {
  const std::string code = table_for(languages);
  const Json& all = tables();
  auto table = all.find(code);
  if (table == all.end() || !table->is_object()) return std::string(french);
  auto entry = table->find(std::string(french));
  if (entry == table->end() || !entry->is_string()) return std::string(french);
  return entry->get<std::string>();
}

}  // namespace zelk::shell
