/*
 * Finds which Steam app an executable belongs to, using only the folder layout and the .acf
 * manifests on disk. The path gives the install folder under steamapps/common, its lower-cased
 * name becomes the folder key, and a scan of the steamapps folder yields the manifests whose
 * "installdir" equals that key. When several manifests name the same folder, a sorting key built
 * from the executable's stem and the caller's hint names picks one.
 */
#include "steam/manifests.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include "base/files.hpp"
#include "base/text.hpp"
#include "steam/titles.hpp"

namespace zelk::steam {
namespace {

// Manifests are a few KiB; anything far larger is not one.
constexpr std::size_t manifest_read_limit = 16u << 20;

bool has_acf_extension(const std::string& name) {
  auto dot = name.rfind('.');
  // A dot at position 0 marks a hidden file, so a file called just ".acf" has no extension.
  if (dot == std::string::npos || dot == 0) return false;
  return text::ascii_iequals(std::string_view(name).substr(dot + 1), "acf");
}

// Accepts digits only, after at most one '+'; an empty string or a lone "+" gives nothing.
template <class T>
std::optional<T> parse_decimal(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  T v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const T d = static_cast<T>(c - '0');
    // Tests before multiplying, because unsigned arithmetic would wrap silently. For 32 bits, with
    // v at 429496729, a next digit of 5 passes and gives 4294967295, while 6 lowers the bound to
    // 429496728 and is refused.
    if (v > (std::numeric_limits<T>::max() - d) / 10) return std::nullopt;
    v = static_cast<T>(v * 10 + d);
  }
  return v;
}

}  // namespace

std::optional<std::uint32_t> parse_decimal_u32(std::string_view s) { return parse_decimal<std::uint32_t>(s); }
std::optional<std::uint64_t> parse_decimal_u64(std::string_view s) { return parse_decimal<std::uint64_t>(s); }

std::optional<std::string> text_key_value(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Pieces between quotes: [0] before the first, [1] the key, [3] the value.
    auto q1 = line.find('"');
    // A line needs a complete quoted key and an opening quote for the value. Lines such as "{" or
    // a section name alone are skipped, whereas a value without its closing quote runs to the end
    // of the line.
    if (q1 == std::string_view::npos) continue;
    auto q2 = line.find('"', q1 + 1);
    std::string_view key_piece =
        line.substr(q1 + 1, q2 == std::string_view::npos ? std::string_view::npos : q2 - q1 - 1);
    if (q2 == std::string_view::npos) continue;
    auto q3 = line.find('"', q2 + 1);
    if (q3 == std::string_view::npos) continue;
    auto q4 = line.find('"', q3 + 1);
    std::string_view value = line.substr(q3 + 1, q4 == std::string_view::npos ? std::string_view::npos : q4 - q3 - 1);
    if (text::ascii_iequals(key_piece, key)) return std::string(value);
  }
  return std::nullopt;
}

// The folder key must already be lower-cased, since only the manifest's side is converted here. A
// missing or unparsable app id rejects the manifest, but a missing name merely leaves the match
// with an empty one.
std::optional<GameMatch> manifest_match(std::string_view bytes, std::string_view folder_key) {
  const std::string text = text::lossy_utf8(bytes);
  auto appid = text_key_value(text, "appid");
  if (!appid) return std::nullopt;
  auto app = parse_decimal_u32(*appid);
  if (!app) return std::nullopt;
  auto installdir = text_key_value(text, "installdir");
  if (!installdir || text::to_lower_full(*installdir) != folder_key) return std::nullopt;
  return GameMatch{text_key_value(text, "name").value_or(""), *app, true};
}

AppManifestScan::AppManifestScan(fs::directory_iterator listing, std::string folder_key)
    : listing_(std::move(listing)), folder_key_(std::move(folder_key)) {}

std::optional<GameMatch> AppManifestScan::next() {
  while (!finished_) {
    if (listing_ == fs::directory_iterator{}) {
      finished_ = true;
      break;
    }
    // The path is copied before the iterator moves, as advancing replaces the entry it refers to.
    // If advancing fails, this last path is still examined and the next round ends the scan.
    const fs::path path = listing_->path();
    std::error_code ec;
    listing_.increment(ec);
    if (ec) listing_ = fs::directory_iterator{};  // a listing that breaks ends here
    if (!has_acf_extension(path.filename().native())) continue;
    auto bytes = files::read_file(path, manifest_read_limit);
    if (!bytes) continue;
    if (auto match = manifest_match(*bytes, folder_key_)) return match;
  }
  return std::nullopt;
}

std::optional<fs::path> steam_common_dir(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path.relative_path())
    if (!part.empty()) parts.push_back(part);
  // Walks from the end of the path so that the innermost steamapps/common pair wins, and stops at
  // index 2 because two parts must precede the folder. For "/data/steamapps/common/Game/bin/run",
  // i reaches 3 ("Game") and the result is "/data/steamapps/common/Game".
  for (std::size_t i = parts.size(); i-- > 2;) {
    if (text::ascii_iequals(parts[i - 1].native(), "common") &&
        text::ascii_iequals(parts[i - 2].native(), "steamapps")) {
      fs::path out = path.root_path();
      for (std::size_t k = 0; k <= i; ++k) out /= parts[k];
      return out;
    }
  }
  return std::nullopt;
}

std::optional<std::string> variant_hint(std::string_view stem) {
  const std::string lower = text::to_lower_full(stem);
  // The order matters: a stem holding "server" stays "server" even when it also ends in "mp" or
  // "zm".
  if (lower.find("server") != std::string::npos) return "server";
  if (lower.ends_with("mp")) return "multiplayer";
  if (lower.ends_with("zm")) return "zombies";
  return std::nullopt;
}

ManifestOrderKey manifest_order_key(const GameMatch& match, const std::optional<std::string>& hint,
                                    const std::vector<std::string>& hint_names) {
  // The flags are negative because false sorts before true, which puts matches that satisfy a rule
  // first. Without a hint every match gets the same first flag, and the next fields decide.
  const std::string key = normalise_game_name(match.name);
  const bool no_hint = !hint || key.find(*hint) == std::string::npos;
  bool no_name = true;
  for (const auto& h : hint_names)
    if (normalise_game_name(h) == key) {
      no_name = false;
      break;
    }
  return {no_hint, no_name, text::decode_utf8_lossy(match.name).size(), match.app};
}

std::optional<GameMatch> installed_steam_app(const fs::path& exe, const std::vector<std::string>& hint_names) {
  auto install = steam_common_dir(exe);
  if (!install) return std::nullopt;
  // Two levels up from steamapps/common/Game is steamapps itself, the folder that is listed for
  // manifests.
  const fs::path steamapps = install->parent_path().parent_path();
  const std::string folder_name = install->filename().native();
  if (!text::is_valid_utf8(folder_name)) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator listing(steamapps, ec);
  if (ec) return std::nullopt;
  AppManifestScan scan(std::move(listing), text::to_lower_full(folder_name));
  std::vector<GameMatch> matches;
  while (auto m = scan.next()) matches.push_back(std::move(*m));
  const std::string stem = exe.filename().empty() ? std::string{} : exe.stem().native();
  if (stem.empty() || !text::is_valid_utf8(stem)) return std::nullopt;
  const auto hint = variant_hint(stem);
  std::vector<std::pair<ManifestOrderKey, std::size_t>> order;
  for (std::size_t i = 0; i < matches.size(); ++i)
    order.emplace_back(manifest_order_key(matches[i], hint, hint_names), i);
  // Only the keys are compared, not the indices, so matches with equal keys keep the order in
  // which the listing gave them.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (order.empty()) return std::nullopt;
  return matches[order.front().second];
}

}  // namespace zelk::steam
