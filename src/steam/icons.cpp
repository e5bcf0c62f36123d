/*
 * Finds the entries of a list that have no image on disk yet, splits them into runs and downloads
 * the runs in parallel. An entry passes a name check and two file checks before it counts as
 * missing; a worker then tries two servers for it and names the file after the bytes received, not
 * after the icon's name. The threads share the HTTP client, the folder and the config by
 * reference, so download_icons joins them before it returns.
 */
#include "steam/icons.hpp"

#include "base/files.hpp"
#include "base/threads.hpp"

namespace zelk::steam {

bool is_fetchable_icon_name(std::string_view icon) {
  if (icon.empty() || icon.find("..") != std::string_view::npos) return false;
  for (char c : icon) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string_view> image_extension(std::string_view body) {
  if (body.size() >= 3 && body.substr(0, 3) == "\xFF\xD8\xFF") return "jpg";
  if (body.size() >= 8 && body.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return "png";
  return std::nullopt;
}

std::optional<Entry> next_missing_icon(std::size_t& position, const std::vector<Entry>& entries,
                                       const fs::path& icon_folder) {
  while (position < entries.size()) {
    // The position advances before the checks, so a skipped or returned entry is not looked at
    // again by the next call.
    const Entry& entry = entries[position++];
    if (!is_fetchable_icon_name(entry.icon)) continue;
    const std::string n = std::to_string(entry.id);
    std::error_code ec;
    // With an error code the check gives false instead of throwing, so a file that can't be
    // examined counts as missing.
    if (fs::exists(icon_folder / (n + ".png"), ec)) continue;
    if (fs::exists(icon_folder / (n + ".jpg"), ec)) continue;
    return entry;
  }
  return std::nullopt;
}

std::vector<std::size_t> icon_run_sizes(std::size_t missing) {
  std::vector<std::size_t> runs;
  if (missing == 0) return runs;
  // Rounded up, so there are never more than four runs: 10 missing gives 3, 3, 3, 1, while 5 gives
  // 2, 2, 1 and uses three workers.
  const std::size_t per_run = (missing + max_icon_workers - 1) / max_icon_workers;
  for (std::size_t left = missing; left > 0;) {
    const std::size_t take = std::min(per_run, left);
    runs.push_back(take);
    left -= take;
  }
  return runs;
}

void icon_worker(const std::vector<Entry>& run, const http::Client& agent, const fs::path& icon_folder,
                 std::uint32_t app, const SteamConfig& config) {
  const std::string bases[] = {config.shared_images + "/community_assets/images/apps",
                               config.community_images + "/steamcommunity/public/images/apps"};
  unsigned failures = 0;
  for (const Entry& entry : run) {
    bool stored = false;
    for (const auto& base : bases) {
      auto reply = agent.get(base + "/" + std::to_string(app) + "/" + entry.icon, icon_body_limit);
      if (!reply) continue;
      // A body that is neither JPEG nor PNG, such as an error page, counts as a miss and the next
      // server is tried.
      auto extension = image_extension(reply->body);
      if (!extension) continue;
      // Through the atomic writer: a write cut short leaves no partial file that
      // would count as downloaded from then on.
      (void)files::write_file_atomic(icon_folder / (std::to_string(entry.id) + "." + std::string(*extension)),
                                     reply->body);
      stored = true;
      break;
    }
    // The count covers the whole run and a success does not reset it, so three misses spread among
    // good icons still end the run.
    if (!stored && ++failures >= icon_failures_per_worker) return;
  }
}

void download_icons(const fs::path& data_folder, std::string_view id, std::uint32_t app,
                    const std::vector<Entry>& entries, const SteamConfig& config) {
  auto folder = icons_folder(data_folder, id);
  if (!folder) return;
  std::vector<Entry> missing;
  std::size_t position = 0;
  while (auto entry = next_missing_icon(position, entries, *folder)) missing.push_back(std::move(*entry));
  if (missing.empty()) return;
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec || !fs::is_directory(*folder, ec)) return;
  const http::Client agent = steam_agent(config);
  // Filled completely before a thread starts: the workers hold references to its elements, which a
  // later growth of the vector would move.
  std::vector<std::vector<Entry>> runs;
  std::size_t at = 0;
  for (std::size_t size : icon_run_sizes(missing.size())) {
    runs.emplace_back(missing.begin() + static_cast<std::ptrdiff_t>(at),
                      missing.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  }
  std::vector<ThreadHandle> workers;
  for (const auto& run : runs) {
    auto worker = spawn_thread("", default_stack_size, [&run, &agent, &folder, app, &config] {
      icon_worker(run, agent, *folder, app, config);
    });
    if (worker) {
      workers.push_back(std::move(*worker));
    } else {
      // When no thread can be started, the run is done here instead, and the runs after it wait
      // until it ends.
      icon_worker(run, agent, *folder, app, config);
    }
  }
  for (auto& w : workers) w.join();
}

}  // namespace zelk::steam
