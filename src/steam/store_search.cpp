/*
 * Searches the Steam store by name and keeps the results that are apps. The reply's "items" array
 * is walked with the JSON cursor from the schema code, one usable element per call, until nothing
 * is left.
 */
#include "steam/store_search.hpp"

namespace zelk::steam {

std::optional<StoreItem> store_item_from_json(JsonCursor& cursor) {
  while (cursor.at != cursor.end) {
    const Json& element = *cursor.at;
    // Moving on first means a skipped element is not met again and the next call starts after the
    // one returned.
    ++cursor.at;
    if (!element.is_object()) continue;
    auto type = element.find("type");
    if (type == element.end() || !type->is_string() || type->get_ref<const std::string&>() != "app") continue;
    auto id = element.find("id");
    if (id == element.end()) continue;
    auto app = json_to_u32(*id);
    if (!app) continue;
    auto name = element.find("name");
    if (name == element.end() || !name->is_string()) continue;
    return StoreItem{*app, name->get<std::string>()};
  }
  return std::nullopt;
}

std::vector<StoreItem> store_items(const Json& reply) {
  std::vector<StoreItem> items;
  if (!reply.is_object()) return items;
  auto list = reply.find("items");
  if (list == reply.end() || !list->is_array()) return items;
  JsonCursor cursor = JsonCursor::over(*list);
  while (auto item = store_item_from_json(cursor)) items.push_back(std::move(*item));
  return items;
}

Result<std::vector<StoreItem>> steam_store_search(std::string_view term, const SteamConfig& config) {
  auto reply = steam_get_json(config.store + "/api/storesearch/",
                              {{"term", std::string(term)}, {"cc", "us"}, {"l", "english"}}, config);
  // Only a failed request is an error; a reply of an unexpected shape is a search without results.
  if (!reply) return fail(std::move(reply).error());
  return store_items(*reply);
}

}  // namespace zelk::steam
