/*
 * Runs a store search for a trimmed, shortened name and returns the hits as JSON, or records a
 * chosen app for a game and wakes the Steam thread. Failures go back to the caller as the Result's
 * error.
 */
#include "steam/commands.hpp"

#include "base/text.hpp"
#include "platform/folders.hpp"
#include "steam/choice.hpp"
#include "steam/store_search.hpp"

namespace zelk::steam {

std::string search_term(std::string_view name) {
  // Cutting on decoded characters rather than bytes keeps a multi-byte character from being split.
  std::u32string chars = text::decode_utf8_lossy(text::trim_white_space(name));
  if (chars.size() > search_name_max_chars) chars.resize(search_name_max_chars);
  return text::encode_utf8(chars);
}

Result<Json> search_games_command(const std::string& name, const SteamConfig& config) {
  std::string term = search_term(name);
  Json out = Json::array();
  if (term.empty()) return out;
  for (const StoreItem& hit : ZELK_TRY(steam_store_search(term, config))) {
    Json o = Json::object();
    o["app"] = hit.app;
    o["name"] = hit.name;
    out.push_back(std::move(o));
  }
  return out;
}

Result<Json> choose_game_command(const std::string& id, std::uint32_t app) {
  std::filesystem::path data_folder = ZELK_TRY(platform::data_folder());
  ZELK_TRY_STATUS(choose_achievement_list(data_folder, id, app));
  // Reached only once the choice has succeeded, since a failure returns on the line above.
  wake_steam_thread();
  return Json(nullptr);
}

}  // namespace zelk::steam
