#pragma once
// Steam's installation folder and the Steam account in use on this machine.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::steam {

struct SteamUser {
  std::string folder;         // as the registry gives it, not normalised
  std::uint32_t account = 0;  // low half of the 64-bit Steam id, never 0

  bool operator==(const SteamUser&) const = default;
};

// Steam's folder (SteamPath), or nothing.
std::optional<std::string> steam_folder();

// Steam's folder and the active account: ActiveProcess/ActiveUser when it names one,
// else the account of config/loginusers.vdf that signed in last.
std::optional<SteamUser> steam_user();

// steam_user on given registry texts (nothing for a missing folder text).
std::optional<SteamUser> steam_user_from(std::optional<std::string> folder, std::optional<std::string> active_user);

// The account of a loginusers.vdf text with the latest Timestamp (ties: the larger id).
std::optional<std::uint32_t> last_login_account(std::string_view loginusers_text);

// FOLDER joined with a relative path, with one '/' between them.
std::string join_steam_path(std::string_view folder, std::string_view relative);

// FOLDER/appcache/stats/UserGameStats_ACCOUNT_APP.bin and UserGameStatsSchema_APP.bin.
std::filesystem::path user_stats_path(std::string_view folder, std::uint32_t account, std::uint32_t app);
std::filesystem::path stats_schema_path(std::string_view folder, std::uint32_t app);

}  // namespace zelk::steam
