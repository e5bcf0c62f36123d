/*
 * Writes Steam's binary key-value format and uses it to build an achievement schema and a user's
 * unlock file. Each KvWriter call appends to out_ and returns the writer, so calls chain;
 * section() and end() keep the nesting depth in open_. The two file builders group their input by
 * statistic, write nested sections and take the bytes from finish().
 */
#include "support/steam_kv_writer.hpp"

#include <bit>
#include <map>

namespace zelk::testing {

// Starts an entry with its type byte and NUL-terminated name, so a name must not contain a NUL.
void KvWriter::head(unsigned char type, std::string_view name) {
  out_ += static_cast<char>(type);
  out_ += name;
  out_ += '\0';
}

// Writes the n low bytes, lowest first: le(0x5eed, 4) gives ed 5e 00 00.
void KvWriter::le(std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

KvWriter& KvWriter::section(std::string_view name) {
  head(0, name);
  ++open_;
  return *this;
}
KvWriter& KvWriter::end() {
  out_ += '\x08';
  --open_;
  return *this;
}
KvWriter& KvWriter::text(std::string_view name, std::string_view value) {
  head(1, name);
  out_ += value;
  out_ += '\0';
  return *this;
}
KvWriter& KvWriter::int32(std::string_view name, std::int32_t value) {
  head(2, name);
  le(static_cast<std::uint32_t>(value), 4);
  return *this;
}
KvWriter& KvWriter::float32(std::string_view name, float value) {
  head(3, name);
  // Stores the bit pattern, not a converted number: 1.0f is 0x3f800000, written as 00 00 80 3f.
  le(std::bit_cast<std::uint32_t>(value), 4);
  return *this;
}
KvWriter& KvWriter::pointer(std::string_view name, std::uint32_t value) {
  head(4, name);
  le(value, 4);
  return *this;
}
KvWriter& KvWriter::color(std::string_view name, std::uint32_t value) {
  head(6, name);
  le(value, 4);
  return *this;
}
KvWriter& KvWriter::uint64(std::string_view name, std::uint64_t value) {
  head(7, name);
  le(value, 8);
  return *this;
}
KvWriter& KvWriter::int64(std::string_view name, std::int64_t value) {
  head(10, name);
  le(static_cast<std::uint64_t>(value), 8);
  return *this;
}
// Appends the bytes unchecked and leaves open_ alone, so sections opened or closed inside them are
// not counted.
KvWriter& KvWriter::raw(std::string_view bytes) {
  out_ += bytes;
  return *this;
}

// Closes the sections still open, then adds one more end byte for the document itself. Call it
// once, since each call appends that byte.
std::string KvWriter::finish() {
  while (open_ > 0) end();
  out_ += '\x08';
  open_ = -1;
  return out_;
}

std::string schema_file(std::uint32_t app, std::string_view game_name,
                        const std::vector<SchemaAchievement>& achievements) {
  // Achievements are grouped by statistic, statistics in order of first appearance.
  std::vector<std::uint32_t> order;
  // The pointers refer to the caller's vector, which outlives this call. The map sorts by number,
  // so order keeps the first appearance: statistics 5, 2, 5 are written as 5, 2.
  std::map<std::uint32_t, std::vector<const SchemaAchievement*>> by_stat;
  for (const auto& a : achievements) {
    if (!by_stat.contains(a.stat)) order.push_back(a.stat);
    by_stat[a.stat].push_back(&a);
  }
  KvWriter w;
  w.section(std::to_string(app)).text("gamename", game_name).text("version", "7").section("stats");
  for (auto stat : order) {
    w.section(std::to_string(stat)).int32("type", 4).text("id", std::to_string(stat)).section("bits");
    for (const auto* a : by_stat[stat]) {
      w.section(std::to_string(a->bit)).text("name", a->api_name).int32("bit", static_cast<std::int32_t>(a->bit));
      w.section("display").section("name");
      for (const auto& [lang, t] : a->names) w.text(lang, t);
      // The token sits beside the language entries, for example "NEW_ACHIEVEMENT_1_2_NAME" for
      // statistic 1, bit 2; the end() closes only the "name" section.
      w.text("token", "NEW_ACHIEVEMENT_" + std::to_string(stat) + "_" + std::to_string(a->bit) + "_NAME").end();
      w.section("desc");
      for (const auto& [lang, t] : a->descs) w.text(lang, t);
      w.text("token", "NEW_ACHIEVEMENT_" + std::to_string(stat) + "_" + std::to_string(a->bit) + "_DESC").end();
      w.text("hidden", a->hidden ? "1" : "0").text("icon", a->icon).text("icon_gray", a->icon_gray);
      w.end().end();  // display, bit
    }
    w.end().end();  // bits, stat
  }
  w.end().end();  // stats, app
  return w.finish();
}

std::string user_stats_file(const std::vector<StatUnlock>& unlocks) {
  std::vector<std::uint32_t> order;
  std::map<std::uint32_t, std::vector<const StatUnlock*>> by_stat;
  for (const auto& u : unlocks) {
    if (!by_stat.contains(u.stat)) order.push_back(u.stat);
    by_stat[u.stat].push_back(&u);
  }
  KvWriter w;
  // The crc is a constant and is not computed from the contents.
  w.section("cache").int32("crc", 0x5eed).int32("PendingChanges", 0);
  for (auto stat : order) {
    // Collects the unlocked bits in one mask: bits 0 and 3 give 9. A bit of 32 or more is left
    // out, as the shift would be undefined, but still gets its time entry below.
    std::uint32_t data = 0;
    for (const auto* u : by_stat[stat])
      if (u->bit < 32) data |= 1u << u->bit;
    // With bit 31 set the cast gives a negative number, but the four bytes written are the same.
    w.section(std::to_string(stat)).int32("data", static_cast<std::int32_t>(data)).section("AchievementTimes");
    for (const auto* u : by_stat[stat]) w.int32(std::to_string(u->bit), static_cast<std::int32_t>(u->time));
    w.end().end();
  }
  w.end();
  return w.finish();
}

}  // namespace zelk::testing
