/*
 * Locates the Steam folder through the registry, picks the account in use and builds the paths of
 * its statistics files. steam_user reads the registry texts and passes them to steam_user_from,
 * which falls back on the text of loginusers.vdf, parsed line by line by last_login_account. Each
 * step that finds nothing yields an empty optional, so a SteamUser comes with a folder text and a
 * nonzero account.
 */
#include "steam/install.hpp"

#include "base/files.hpp"
#include "base/text.hpp"
#include "platform/steam_registry.hpp"
#include "steam/manifests.hpp"

namespace zelk::steam {
namespace {

// Steam's account list is small; a huge file there is not one.
constexpr std::size_t loginusers_read_limit = 16u << 20;

// An individual account in Steam's public universe.
constexpr std::uint64_t public_individual = 0x01100001;

}  // namespace

std::string join_steam_path(std::string_view folder, std::string_view relative) {
  std::string out(folder);
  // Either kind of slash at the end is kept as it is: "C:\Steam\" and "config" give
  // "C:\Steam\config". An empty folder gets a '/' too, which makes the path start at the root.
  if (!out.ends_with('/') && !out.ends_with('\\')) out += '/';
  out += relative;
  return out;
}

std::filesystem::path user_stats_path(std::string_view folder, std::uint32_t account, std::uint32_t app) {
  return join_steam_path(
      folder, "appcache/stats/UserGameStats_" + std::to_string(account) + "_" + std::to_string(app) + ".bin");
}

std::filesystem::path stats_schema_path(std::string_view folder, std::uint32_t app) {
  return join_steam_path(folder, "appcache/stats/UserGameStatsSchema_" + std::to_string(app) + ".bin");
}

std::optional<std::uint32_t> last_login_account(std::string_view text) {
  // Account of the section being read; 0 means none, and timestamps met meanwhile are ignored.
  std::uint32_t current = 0;
  std::optional<std::pair<std::uint64_t, std::uint32_t>> best;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Tokens are the pieces between the 1st and 2nd quote, the 3rd and 4th ...; an
    // unclosed last piece counts too. Only two are needed.
    std::string_view tokens[2];
    std::size_t count = 0;
    std::size_t pos = line.find('"');
    while (pos != std::string_view::npos && count < 3) {
      auto close = line.find('"', pos + 1);
      if (count < 2)
        tokens[count] =
            line.substr(pos + 1, close == std::string_view::npos ? std::string_view::npos : close - pos - 1);
      ++count;
      if (close == std::string_view::npos) break;
      pos = line.find('"', close + 1);
    }
    // Lines without quotes, such as braces, leave the current account unchanged.
    if (count == 0) continue;
    if (count == 1) {
      auto id = parse_decimal_u64(tokens[0]);
      // A lone token opens a section. 76561197960265733 is 0x0110000100000005, so its upper half
      // fits and the account is 5. A name such as "users" resets the account to 0, which keeps the
      // values after it from going to the previous account.
      current = id && (*id >> 32) == public_individual ? static_cast<std::uint32_t>(*id) : 0;
      continue;
    }
    if (current == 0 || !text::ascii_iequals(tokens[0], "Timestamp")) continue;
    auto when = parse_decimal_u64(tokens[1]);
    if (!when) continue;
    std::pair<std::uint64_t, std::uint32_t> candidate{*when, current};
    // Pairs compare by time, then by account: after (100, 7), the pair (100, 9) replaces it, while
    // (90, 12) does not.
    if (!best || !(candidate < *best)) best = candidate;
  }
  if (!best) return std::nullopt;
  return best->second;
}

std::optional<SteamUser> steam_user_from(std::optional<std::string> folder, std::optional<std::string> active_user) {
  if (!folder || folder->empty()) return std::nullopt;
  // An ActiveUser that is absent, 0 or not a number is no answer, and the login file decides
  // instead.
  if (active_user)
    if (auto n = parse_decimal_u32(*active_user); n && *n != 0) return SteamUser{std::move(*folder), *n};
  auto bytes = files::read_file(join_steam_path(*folder, "config/loginusers.vdf"), loginusers_read_limit);
  // An unreadable file or one with invalid UTF-8 gives no user at all, even though the folder is
  // known.
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  auto account = last_login_account(*bytes);
  if (!account) return std::nullopt;
  return SteamUser{std::move(*folder), *account};
}

std::optional<std::string> steam_folder() { return platform::read_hkcu_text("Software\\Valve\\Steam", "SteamPath"); }

std::optional<SteamUser> steam_user() {
  auto folder = steam_folder();
  if (!folder) return std::nullopt;
  return steam_user_from(std::move(folder),
                         platform::read_hkcu_text("Software\\Valve\\Steam\\ActiveProcess", "ActiveUser"));
}

}  // namespace zelk::steam
