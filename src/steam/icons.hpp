#pragma once
// Achievement icons from Steam's two image servers, stored as
// DATA/achievements/icons/ID/N.png or N.jpg after the image's real format.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/http.hpp"
#include "steam/achievement_list.hpp"
#include "steam/steam_http.hpp"

namespace zelk::steam {

namespace fs = std::filesystem;

inline constexpr std::size_t icon_body_limit = 1u << 20;
inline constexpr std::size_t max_icon_workers = 4;
inline constexpr unsigned icon_failures_per_worker = 3;

// Not empty, no "..", only ASCII letters, digits, '-', '.' and '_': it can stand in a
// URL path unescaped and never names another folder.
bool is_fetchable_icon_name(std::string_view icon);

// "jpg" for FF D8 FF, "png" for the PNG signature, nothing for anything else.
std::optional<std::string_view> image_extension(std::string_view body);

// The next entry, from `position` on, whose icon may be fetched and has neither
// N.png nor N.jpg in the folder; `position` moves past it.
std::optional<Entry> next_missing_icon(std::size_t& position, const std::vector<Entry>& entries,
                                       const fs::path& icon_folder);

// Run lengths for n missing icons: ceil(n / 4) each, the last one possibly shorter.
std::vector<std::size_t> icon_run_sizes(std::size_t missing);

// One download worker: each entry from the shared image server, then the community
// one; stops after its third icon that neither could give.
void icon_worker(const std::vector<Entry>& run, const http::Client& agent, const fs::path& icon_folder,
                 std::uint32_t app, const SteamConfig& config = default_steam_config());

// Fetches the missing icons of a game's list on up to four workers and waits for
// them. Reports nothing.
void download_icons(const fs::path& data_folder, std::string_view id, std::uint32_t app,
                    const std::vector<Entry>& entries, const SteamConfig& config = default_steam_config());

}  // namespace zelk::steam
