/*
 * Works out the game behind an executable path, from local evidence first and the network last.
 * identify_game asks the installed Steam manifests, then a nearby steam_appid.txt, and then
 * searches the store with the names that name_candidates gathers from launcher files, version
 * data, Unity data, the file name and the folders. The helpers treat unreadable or malformed files
 * as absent and move on, so a failed store search is the one error raised here. Candidate order
 * matters, because the first match wins.
 */
#include "steam/identify.hpp"

#include <algorithm>

#include "base/files.hpp"
#include "base/text.hpp"
#include "platform/pe_version.hpp"
#include "platform/program_data.hpp"
#include "steam/name_rules.hpp"
#include "steam/store_search.hpp"
#include "steam/titles.hpp"

namespace zelk::steam {

namespace {

constexpr std::size_t small_text_limit = 1u << 20;

// The executable's folder and up to `above` folders over it, stopping at a root.
std::vector<fs::path> folders_up(const fs::path& exe, std::size_t above) {
  std::vector<fs::path> out;
  fs::path folder = exe.parent_path();
  if (folder.empty()) return out;
  // The executable's own folder comes first, so a limit of 3 gives up to four: /a/b/c/d/e/x.exe
  // yields /a/b/c/d/e, /a/b/c/d, /a/b/c and /a/b.
  for (std::size_t i = 0; i <= above; ++i) {
    out.push_back(folder);
    fs::path parent = folder.parent_path();
    // A root is its own parent and a relative path runs out into an empty one; either would
    // otherwise repeat or add a useless folder.
    if (parent == folder || parent.empty()) break;
    folder = std::move(parent);
  }
  return out;
}

// File names of a folder in listing order; an unreadable folder or entry ends it.
std::vector<fs::path> list_folder(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path());
  }
  return out;
}

std::optional<std::string> read_utf8_text(const fs::path& path) {
  auto bytes = files::read_file(path, small_text_limit);
  // One invalid byte rejects the whole file, so callers can treat the text as UTF-8 without
  // further checks.
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

std::string windows_key(std::string_view path) {
  // Lower case and backslashes throughout make paths comparable when they differ only in case or
  // slash direction.
  std::string key = text::to_lower_full(path);
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

// Equal JSON values of the same kind: an integer never equals a fraction (1 and 1.0
// differ), and objects are equal whatever the order of their members.
bool same_json_value(const Json& a, const Json& b) {
  // is_number_integer() holds for signed and unsigned integers alike.
  if (a.is_number_integer() || b.is_number_integer()) return a.is_number_integer() && b.is_number_integer() && a == b;
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_json_value(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // With equal sizes and unique keys, finding every member of one object in the other is enough;
    // no second pass is needed.
    for (const auto& [key, value] : a.items()) {
      auto other = b.find(key);
      if (other == b.end() || !same_json_value(value, *other)) return false;
    }
    return true;
  }
  return a == b;
}

// GOG: nothing when no info file ends the search; an empty optional name inside
// when the game's own file has no usable "name".
std::optional<std::optional<std::string>> gog_name(const fs::path& exe) {
  for (const auto& folder : folders_up(exe, 3)) {
    for (const auto& entry : list_folder(folder)) {
      const std::string name = text::to_lower_full(text::lossy_utf8(entry.filename().native()));
      if (!name.starts_with("goggame-") || !name.ends_with(".info")) continue;
      auto doc = read_json_file(entry);
      if (!doc) continue;
      auto member = [&](const char* key) -> Json {
        // A document that is no object reads as if it had no members, which the comparison below
        // sees as two equal nulls.
        if (!doc->is_object()) return nullptr;
        auto it = doc->find(key);
        return it == doc->end() ? Json(nullptr) : *it;
      };
      // An info file whose gameId differs from its rootGameId is passed over. When both are absent
      // they are both null, and the file is accepted.
      if (!same_json_value(member("gameId"), member("rootGameId"))) continue;
      Json title = member("name");
      if (title.is_string()) return std::optional<std::string>(title.get<std::string>());
      // The outer optional is set and the inner one empty: the search is over, though no title was
      // found.
      return std::optional<std::string>();
    }
  }
  return std::nullopt;
}

std::optional<std::string> epic_name(const fs::path& exe) {
  auto program_data = platform::program_data_folder(exe);
  if (!program_data) return std::nullopt;
  std::vector<std::string> keys{windows_key(text::lossy_utf8(exe.native()))};
  // Under Wine the launcher writes Windows paths (C:\...), not the Linux ones.
  if (auto windows = platform::wine_windows_path(exe)) keys.push_back(windows_key(*windows));
  for (const auto& entry : list_folder(*program_data / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests")) {
    const std::string file = entry.filename().native();
    const auto dot = file.rfind('.');
    // The extension must be exactly "item" in lower case, with something before the dot.
    if (dot == std::string::npos || dot == 0 || file.substr(dot + 1) != "item") continue;
    auto doc = read_json_file(entry);
    if (!doc || !doc->is_object()) continue;
    auto location = doc->find("InstallLocation");
    if (location == doc->end() || !location->is_string()) continue;
    std::string prefix = windows_key(location->get_ref<const std::string&>());
    while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
    // The closing backslash makes the prefix end at a folder border: "c:\games\foo\" does not
    // match "c:\games\foobar\x.exe".
    prefix.push_back('\\');
    // A drive root such as "c:\" has 3 characters and would hold every game on the drive; the
    // shortest folder accepted is like "c:\a\", with 5.
    if (prefix.size() < 5) continue;
    if (std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return k.starts_with(prefix); })) continue;
    auto display = doc->find("DisplayName");
    // A matching manifest without a text DisplayName does not end the search; later manifests are
    // still tried.
    if (display != doc->end() && display->is_string()) return display->get<std::string>();
  }
  return std::nullopt;
}

std::string file_stem_text(const fs::path& exe) {
  std::string stem = exe.filename().empty() ? std::string() : exe.stem().native();
  return text::is_valid_utf8(stem) ? stem : std::string();
}

std::optional<std::string> unity_product_name(const fs::path& exe) {
  if (!exe.has_parent_path()) return std::nullopt;
  // For Game.exe this is Game_Data/app.info beside it. The product name is its second line, so
  // "Studio\nTitle\n" gives "Title".
  auto info = read_utf8_text(exe.parent_path() / (file_stem_text(exe) + "_Data") / "app.info");
  if (!info) return std::nullopt;
  std::string_view t = *info;
  auto first_end = t.find('\n');
  if (first_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = t.substr(first_end + 1);
  if (rest.empty()) return std::nullopt;  // the line end of the first line ends the text
  std::string_view line = rest.substr(0, rest.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

std::string cut_chars(std::string_view s, std::size_t max) {
  std::u32string cps = text::decode_utf8_lossy(s);
  if (cps.size() > max) cps.resize(max);
  return text::encode_utf8(cps);
}

}  // namespace

std::optional<std::string> store_client_name(const fs::path& exe) {
  // A GOG file without a usable name still returns here, as nothing, and the Epic manifests are
  // not consulted.
  if (auto gog = gog_name(exe)) return *gog;
  return epic_name(exe);
}

std::vector<std::string> name_candidates(const fs::path& exe, const std::vector<std::string>& version_names,
                                         const platform::FolderStops& stops) {
  // Filled from the most to the least specific source; identify_game searches in this order and
  // takes the first kept name as the title for a steam_appid.txt.
  std::vector<std::string> raw;
  if (auto client = store_client_name(exe)) raw.push_back(*client);
  raw.insert(raw.end(), version_names.begin(), version_names.end());
  if (auto unity = unity_product_name(exe)) raw.push_back(*unity);
  {
    const std::string stem = file_stem_text(exe);
    const auto cut = stem.find("-Win");
    // Drops a build suffix: "MyGame-Win64-Shipping" becomes "MyGame" before its words are split. A
    // stem that begins with "-Win" stays whole, as the cut would leave nothing.
    raw.push_back(split_title_words(cut == std::string::npos || cut == 0 ? stem : stem.substr(0, cut)));
  }
  fs::path folder = exe.parent_path();
  for (int i = 0; i < 5 && !folder.empty(); ++i) {
    const std::string name = folder.filename().native();
    if (name.empty() || !text::is_valid_utf8(name)) break;
    // Checked before the name is added, so a stop folder ends the climb without becoming a
    // candidate itself. The same holds for the container words below.
    if (stops.is_stop(folder)) break;
    const std::string key = normalise_game_name(name);
    if (std::find(container_folder_words.begin(), container_folder_words.end(), key) != container_folder_words.end())
      break;
    raw.push_back(split_title_words(name));
    fs::path parent = folder.parent_path();
    if (parent == folder) break;
    folder = std::move(parent);
  }
  std::vector<std::string> seen;
  std::vector<std::string> kept;
  for (const auto& candidate : raw)
    if (is_name_candidate(seen, candidate))
      kept.push_back(cut_chars(text::trim_white_space(candidate), candidate_max_chars));
  return kept;
}

std::optional<std::uint32_t> steam_appid_near(const fs::path& exe) {
  for (const auto& folder : folders_up(exe, 3)) {
    auto content = read_utf8_text(folder / "steam_appid.txt");
    if (!content) continue;
    std::string_view t = *content;
    while (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
    const std::string trimmed = text::trim_white_space(t);
    // Only the leading digits count, so "620 my game" gives 620, and a text that starts with
    // another character sends the search to the parent folder.
    std::size_t digits = 0;
    while (digits < trimmed.size() && trimmed[digits] >= '0' && trimmed[digits] <= '9') ++digits;
    if (digits == 0) continue;
    auto id = parse_decimal_u32(std::string_view(trimmed).substr(0, digits));
    // An id of 0 or 480, or a number that can't be parsed, does not end the search either; the
    // next folder up is tried.
    if (id && *id != 0 && *id != 480) return *id;
  }
  return std::nullopt;
}

Result<std::optional<GameMatch>> identify_game(const fs::path& exe, const SteamConfig& config) {
  const std::vector<std::string> versions = platform::version_names(exe);
  // Comes before the candidates are built, so an installed Steam game needs neither the folder
  // climb nor a request.
  if (auto installed = installed_steam_app(exe, versions)) return installed;
  const std::vector<std::string> candidates = name_candidates(exe, versions);
  if (auto app = steam_appid_near(exe))
    return GameMatch{candidates.empty() ? std::string() : candidates.front(), *app, false};
  for (std::size_t i = 0; i < candidates.size() && i < max_store_searches; ++i) {
    // A failed search returns its error at once, without trying the remaining candidates.
    auto items = ZELK_TRY(steam_store_search(candidates[i], config));
    auto match = any_name_matches(items, candidates[i], normalise_game_name);
    // Tried only after no hit matched on the stricter key, so a hit with the same full title wins
    // over one that is equal apart from its edition.
    if (!match) match = any_name_matches(items, candidates[i], edition_free_key);
    if (match) return GameMatch{match->name, match->app, false};
  }
  // Success without a match, which callers can tell apart from a failed search.
  return std::optional<GameMatch>();
}

}  // namespace zelk::steam
