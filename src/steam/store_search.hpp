#pragma once
// The Steam store's search service: apps by name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "steam/schema.hpp"
#include "steam/steam_http.hpp"

namespace zelk::steam {

struct StoreItem {
  std::uint32_t app = 0;
  std::string name;  // as the store gives it, not trimmed

  bool operator==(const StoreItem&) const = default;
};

// The next element of the reply's "items" that is an app: "type" exactly "app", an
// "id" in 0..2^32-1 and a string "name"; nothing at the end.
std::optional<StoreItem> store_item_from_json(JsonCursor& cursor);

// The items of a reply in the service's order; empty for another shape.
std::vector<StoreItem> store_items(const Json& reply);

// GET api/storesearch/ with term (as given), cc=us and l=english.
Result<std::vector<StoreItem>> steam_store_search(std::string_view term,
                                                  const SteamConfig& config = default_steam_config());

}  // namespace zelk::steam
