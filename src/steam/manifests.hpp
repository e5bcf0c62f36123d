#pragma once
// Steam's .acf app manifests and the Steam app installed at an executable's place.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zelk::steam {

namespace fs = std::filesystem;

// A game found by identification or in a Steam manifest.
struct GameMatch {
  std::string name;
  std::uint32_t app = 0;
  bool installed = false;  // found in the manifests of the Steam library holding the exe

  bool operator==(const GameMatch&) const = default;
};

// The value of the first line `"key" ... "value"` whose key equals `key` (ASCII case
// ignored); no escapes, nesting plays no part.
std::optional<std::string> text_key_value(std::string_view text, std::string_view key);

// An unsigned 32-bit decimal: one optional '+', digits only, no overflow.
std::optional<std::uint32_t> parse_decimal_u32(std::string_view s);
std::optional<std::uint64_t> parse_decimal_u64(std::string_view s);

// The manifests of one steamapps folder whose "installdir", lower-cased, equals the
// folder key. A finished scan stays finished.
class AppManifestScan {
 public:
  AppManifestScan(fs::directory_iterator listing, std::string folder_key);
  std::optional<GameMatch> next();

 private:
  fs::directory_iterator listing_;
  std::string folder_key_;
  bool finished_ = false;
};

// A manifest's text read as a match for the folder key; nothing when it is not one.
std::optional<GameMatch> manifest_match(std::string_view bytes, std::string_view folder_key);

// The innermost ancestor (or the path itself) lying in steamapps/common, by the
// path's text alone.
std::optional<fs::path> steam_common_dir(const fs::path& path);

// "server", "multiplayer", "zombies" or nothing, from the executable's file stem.
std::optional<std::string> variant_hint(std::string_view stem);

// Sorting key of one manifest match: a name holding the hint, a name equal to one of
// the hint names, fewer characters, then the smaller app id come first.
using ManifestOrderKey = std::tuple<bool, bool, std::size_t, std::uint32_t>;
ManifestOrderKey manifest_order_key(const GameMatch& match, const std::optional<std::string>& hint,
                                    const std::vector<std::string>& hint_names);

// The Steam app whose manifest names the executable's install folder.
std::optional<GameMatch> installed_steam_app(const fs::path& exe, const std::vector<std::string>& hint_names);

}  // namespace zelk::steam
