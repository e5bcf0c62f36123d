/*
 * Builds one achievement set for the launcher and one for each game in the library view, then
 * serialises them to a JSON array. For a game, the definitions in the preferred languages are
 * joined by id with its unlock list, and the totals are computed from the finished items. The
 * stored list then decides whether the set is followed and choosable, and the play record supplies
 * the built-in achievements and the play time. The play store, the languages and the Steam user
 * are fetched at most once per view and shared by the games.
 */
#include "steam/achievements_view.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "library/view.hpp"
#include "platform/folders.hpp"
#include "platform/languages.hpp"
#include "playtime/store.hpp"
#include "steam/achievement_list.hpp"
#include "steam/catalogue.hpp"
#include "steam/install.hpp"
#include "steam/progress.hpp"
#include "steam/unlocked.hpp"

namespace zelk::steam {
namespace {

// stat follows links, so a link to a regular file counts; a missing or unreachable path gives
// false.
bool is_plain_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the user's unlocks of a stored Steam list can be known: an app from the
// game's own Steam installation always; otherwise only when Steam keeps statistics
// for the active user and that app.
bool is_followed(const std::optional<Kept>& kept, std::optional<SteamUser>& user, bool& user_asked) {
  // A game without a stored list counts as followed, as does one whose app is installed; neither
  // needs the Steam user.
  if (!kept || kept->installed) return true;
  // The flag is kept apart from user because "no user found" is an answer too: without it, an
  // empty result would be looked up again for the next game.
  if (!user_asked) {
    user = steam_user();
    user_asked = true;
  }
  if (!user) return false;
  return is_plain_file(user_stats_path(user->folder, user->account, kept->steam));
}

}  // namespace

// Starts from zero, so it can be run again after items change. With scores 10, 20 and 30 and only
// the second unlocked, at time 500, it gives unlocked 1, total 3, score 20, score_total 60 and
// last 500.
void summarise_items(GameAchievements& set) {
  set.unlocked = 0;
  set.total = set.items.size();
  set.score = 0;
  set.score_total = 0;
  set.last = 0;
  for (const AchievementItem& item : set.items) {
    set.score_total += item.score;
    // An unlock time of 0 means still locked; the item has already counted towards score_total.
    if (item.unlocked_at == 0) continue;
    ++set.unlocked;
    set.score += item.score;
    set.last = std::max(set.last, item.unlocked_at);
  }
}

std::vector<GameAchievements> achievements_view(const fs::path& data_folder) {
  std::vector<GameAchievements> out;
  playtime::Store store = playtime::play_store(data_folder);
  GameAchievements launcher = playtime::launcher_achievements_of(store);
  launcher.followed = true;
  launcher.choosable = false;
  summarise_items(launcher);
  out.push_back(std::move(launcher));

  std::optional<SteamUser> user;
  bool user_asked = false;
  const std::vector<std::string> languages = platform::preferred_languages();
  // Only names and covers are taken from the view; play time comes from the copy above.
  for (const library::GameView& game : library::library_view(data_folder, library::ViewSources{})) {
    GameAchievements set;
    set.id = game.id;
    set.name = game.name;
    set.cover_url = game.cover_url;
    auto unlocks = read_unlocked_list(data_folder, game.id);
    for (const LocalDef& def : localised_catalogue(data_folder, game.id, languages)) {
      AchievementItem item;
      item.id = def.id;
      item.name = def.name;
      item.desc = def.desc;
      item.score = def.score;
      item.secret = def.secret;
      if (auto it = unlocks.find(def.id); it != unlocks.end()) {
        item.pct = it->second.pct;
        item.unlocked_at = it->second.unlocked_at;
      }
      // Each icon is read from disk and embedded as text, so this is done for unlocked items
      // alone.
      if (item.unlocked_at != 0) item.icon_url = achievement_icon_url(data_folder, game.id, def.id);
      set.items.push_back(std::move(item));
    }
    // Must follow the loop, as it sums the items gathered there.
    summarise_items(set);
    library::Game record{game.id, game.name, game.exe, game.cover, game.added, game.last};
    const playtime::Play play = playtime::play_record(store.games, record);
    auto kept = load_achievement_list(data_folder, game.id);
    set.followed = is_followed(kept, user, user_asked);
    // No stored list gives followed but not choosable, and so does an installed app. Any other
    // stored list is choosable, and followed only if the user's statistics file exists.
    set.choosable = kept && !kept->installed;
    set.zelk = playtime::game_builtin_achievements(play);
    set.seconds = play.seconds;
    out.push_back(std::move(set));
  }
  return out;
}

Result<Json> achievements_command() {
  fs::path data_folder = ZELK_TRY(platform::data_folder());
  Json out = Json::array();
  for (const GameAchievements& set : achievements_view(data_folder))
    out.push_back(playtime::serialize_game_achievements(set));
  return out;
}

}  // namespace zelk::steam
