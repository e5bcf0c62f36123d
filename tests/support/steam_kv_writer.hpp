#pragma once
// Writes Steam's binary key-value files for tests: any tree, and the two kinds of
// appcache/stats file (achievement schema, user statistics) in Steam's layout.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::testing {

class KvWriter {
 public:
  KvWriter& section(std::string_view name);                       // type 0; close with end()
  KvWriter& end();                                                // 08
  KvWriter& text(std::string_view name, std::string_view value);  // 1
  KvWriter& int32(std::string_view name, std::int32_t value);     // 2
  KvWriter& float32(std::string_view name, float value);          // 3
  KvWriter& pointer(std::string_view name, std::uint32_t value);  // 4
  KvWriter& color(std::string_view name, std::uint32_t value);    // 6
  KvWriter& uint64(std::string_view name, std::uint64_t value);   // 7
  KvWriter& int64(std::string_view name, std::int64_t value);     // 10
  KvWriter& raw(std::string_view bytes);
  // Closes every open section and the outer list.
  std::string finish();
  const std::string& bytes() const { return out_; }

 private:
  void head(unsigned char type, std::string_view name);
  void le(std::uint64_t v, int n);
  std::string out_;
  int open_ = 0;
};

struct SchemaAchievement {
  std::uint32_t stat = 1;
  std::uint32_t bit = 0;
  std::string api_name;
  std::vector<std::pair<std::string, std::string>> names;  // Steam language, text
  std::vector<std::pair<std::string, std::string>> descs;
  bool hidden = false;
  std::string icon;
  std::string icon_gray;
};

// UserGameStatsSchema_APP.bin: APP { gamename, version, stats { STAT { type, id, bits { BIT { name, bit, display {...}
// } } } } }
std::string schema_file(std::uint32_t app, std::string_view game_name,
                        const std::vector<SchemaAchievement>& achievements);

struct StatUnlock {
  std::uint32_t stat = 1;
  std::uint32_t bit = 0;
  std::uint32_t time = 0;
};

// UserGameStats_ACCOUNT_APP.bin: cache { crc, PendingChanges, STAT { data, AchievementTimes { BIT time } } }
std::string user_stats_file(const std::vector<StatUnlock>& unlocks);

}  // namespace zelk::testing
