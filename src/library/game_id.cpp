#include "library/game_id.hpp"

#include <string_view>
#include <unordered_set>

#include "base/text.hpp"

namespace zelk::library {

std::string make_game_id(std::string_view trimmed_name, const std::vector<Game>& games) {
  std::string lower = text::to_lower_full(trimmed_name);
  std::string base;
  bool pending_hyphen = false;
  for (char c : lower) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!keep) {
      pending_hyphen = !base.empty();
      continue;
    }
    if (pending_hyphen) base += '-';
    pending_hyphen = false;
    base += c;
  }
  if (base.empty()) base = "jeu";
  // One pass over the library: a file holding a long run of counters must not
  // cost a pass per counter (this runs under the library lock).
  std::unordered_set<std::string_view> taken;
  for (const Game& g : games) taken.insert(g.id);
  std::string candidate = base;
  for (std::uint64_t n = 2; taken.contains(candidate); ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

}  // namespace zelk::library
