/*
 * Moves unlocks between Steam's parsed statistics, the list text on disk and a map by achievement
 * id. Going out, stats_file_unlocks yields pairs, steam_unlocked_text renders them and
 * write_unlocked_list stores the text. Coming back, read_unlocked_list loads the file and
 * parse_unlocked_list merges its lines. Malformed entries are dropped one by one, without failing
 * the rest.
 */
#include "steam/unlocked.hpp"

#include <algorithm>
#include <system_error>

#include "base/files.hpp"
#include "base/text.hpp"
#include "steam/achievement_list.hpp"
#include "steam/manifests.hpp"

namespace zelk::steam {
namespace {

// A list has a line per achievement; megabytes of it are not a list.
constexpr std::size_t unlocked_read_limit = 16u << 20;

bool is_field_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

UnlockedList parse_unlocked_list(std::string_view bytes) {
  UnlockedList list;
  if (!text::is_valid_utf8(bytes)) return list;
  while (!bytes.empty()) {
    auto nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    bytes = nl == std::string_view::npos ? std::string_view{} : bytes.substr(nl + 1);
    std::string_view fields[3];
    std::size_t count = 0;
    std::size_t i = 0;
    // Counts up to a fourth field without storing it, so a line with extra fields fails the test
    // for exactly three. The marker "# steam" has two and is skipped the same way.
    while (i < line.size() && count <= 3) {
      while (i < line.size() && is_field_space(line[i])) ++i;
      std::size_t start = i;
      while (i < line.size() && !is_field_space(line[i])) ++i;
      if (i == start) break;
      if (count < 3) fields[count] = line.substr(start, i - start);
      ++count;
    }
    if (count != 3) continue;
    auto id = parse_decimal_u32(fields[0]);
    auto pct = parse_decimal_u64(fields[1]);
    auto at = parse_decimal_u64(fields[2]);
    if (!id || !pct || !at) continue;
    Unlock& u = list[*id];
    // Capped before narrowing to eight bits: 300 becomes 100, where a bare cast would give 44.
    u.pct = std::max<std::uint8_t>(u.pct, static_cast<std::uint8_t>(std::min<std::uint64_t>(*pct, 100)));
    // Zero means locked, so it never wins as the earliest time: times 0, 90 and 50 for one id give
    // 50.
    if (*at != 0) u.unlocked_at = u.unlocked_at == 0 ? *at : std::min(u.unlocked_at, *at);
  }
  return list;
}

UnlockedList read_unlocked_list(const fs::path& data_folder, std::string_view id) {
  auto path = unlocked_list_path(data_folder, id);
  if (!path) return {};
  auto bytes = files::read_file(*path, unlocked_read_limit);
  if (!bytes) return {};
  return parse_unlocked_list(*bytes);
}

std::optional<std::string> next_txt_stem(fs::directory_iterator& listing) {
  while (listing != fs::directory_iterator{}) {
    // Copied before the increment, which moves the iterator off this entry.
    const std::string name = listing->path().filename().native();
    std::error_code ec;
    listing.increment(ec);
    // An error ends the listing, as if no names were left.
    if (ec) listing = fs::directory_iterator{};
    if (!text::is_valid_utf8(name)) continue;
    if (name.size() > 3 && name.ends_with(".txt")) return name.substr(0, name.size() - 4);
  }
  return std::nullopt;
}

std::vector<std::pair<std::uint32_t, std::uint64_t>> stats_file_unlocks(const KvSection& outer) {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
  if (outer.empty()) return out;
  const KvSection* root = outer.front().value.section();
  if (!root) return out;
  for (const KvNode& stat : *root) {
    auto number = parse_decimal_u32(stat.name);
    const KvSection* fields = stat.value.section();
    // The limit keeps the id below within 32 bits: 0xFFFFFF * 256 + 255 is exactly the largest
    // value.
    if (!number || *number > 0xFFFFFF || !fields) continue;
    const KvNode* times = kv_child(*fields, "AchievementTimes");
    const KvSection* bits = times ? times->value.section() : nullptr;
    if (!bits) continue;
    for (const KvNode& bit : *bits) {
      auto index = parse_decimal_u32(bit.name);
      auto when = bit.value.number();
      if (!index || *index > 255 || !when || *when == 0) continue;
      // Each statistic owns 256 consecutive ids: statistic 3, bit 5 gives 773.
      out.emplace_back(*number * 256 + *index, *when);
    }
  }
  return out;
}

std::string steam_unlocked_text(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& unlocks) {
  // Written even without unlocks, so that an empty list is still recognised as one that follows
  // Steam.
  std::string out(steam_list_marker);
  for (auto [id, when] : unlocks) out += std::to_string(id) + " 100 " + std::to_string(when) + "\n";
  return out;
}

bool write_unlocked_list(const fs::path& data_folder, std::string_view id, std::string_view text) {
  auto path = unlocked_list_path(data_folder, id);
  if (!path) return false;
  std::error_code ec;
  // A folder that already exists is no error here.
  fs::create_directories(path->parent_path(), ec);
  if (ec) return false;
  return files::write_file_atomic(*path, text).has_value();
}

}  // namespace zelk::steam
