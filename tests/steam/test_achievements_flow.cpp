// Both real threads together for a few seconds: the sync stores a game's list and
// icons from the scripted Steam, the watcher then follows the game's statistics
// file, and a new unlock on Steam becomes a notice and an event.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "base/threads.hpp"
#include "library/library_file.hpp"
#include "steam/achievement_list.hpp"
#include "steam/achievements_view.hpp"
#include "steam/sync.hpp"
#include "steam/watcher.hpp"
#include "support/https_server.hpp"
#include "support/steam_kv_writer.hpp"
#include "support/steam_registry_file.hpp"
#include "support/temp_home.hpp"

namespace zelk::steam {
namespace {

namespace fs = std::filesystem;
using testing::Reply;

// A handle with a notice window, so that queued notices reach the page as events.
class RecordingApp : public AppHandle {
 public:
  bool emit(std::string_view event, std::string_view label, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event) + "@" + std::string(label), payload});
    return true;
  }
  bool show_window(std::string_view) override { return true; }
  bool has_window(std::string_view) override { return true; }
  std::optional<std::string> pick_file(const std::string&, const FileFilter&) override { return std::nullopt; }

  std::vector<Json> payloads(const std::string& key) {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (auto& [k, p] : events_)
      if (k == key) out.push_back(p);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

template <class F>
bool wait_for(F done, std::chrono::seconds limit = std::chrono::seconds(15)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return done();
}

TEST(AchievementsFlowTest, SweepThenWatchThenNoticeOfANewUnlock) {
  testing::TempHome home;
  home.set_env("LANGUAGE", "fr_FR");
  const fs::path data = home.data_folder();
  const fs::path steam = home.root() / "Steam";
  testing::write_steam_registry(home.root(), steam, 77);
  testing::write_file(
      steam / "steamapps" / "appmanifest_400.acf",
      "\"AppState\"\n{\n\t\"appid\"\t\t\"400\"\n\t\"name\"\t\t\"Portal\"\n\t\"installdir\"\t\t\"Portal\"\n}\n");
  const fs::path exe = steam / "steamapps" / "common" / "Portal" / "portal.exe";
  testing::write_file(exe, "MZ");
  ASSERT_TRUE(library::save_library(data, {library::Game{"portal", "Portal", exe.string(), "", 1, 0}}));
  const fs::path stats = steam / "appcache" / "stats" / "UserGameStats_77_400.bin";
  testing::write_file(stats, testing::user_stats_file({{1, 0, 1000}}));

  // Both outlive the test: the threads never end.
  auto* server = new testing::ScriptedServer;
  server->on("/IPlayerService/GetGameAchievements/v1/", Reply::json(R"({"response": {"achievements": [
      {"internal_name": "A", "localized_name": "Premier", "localized_desc": "", "icon": "a.jpg", "internal_key": 256},
      {"internal_name": "B", "localized_name": "Second", "localized_desc": "", "icon": "b.jpg", "internal_key": 257}]}})"));
  server->otherwise([](const testing::Received& r) {
    if (r.path.ends_with(".jpg")) return Reply::bytes(std::string("\xFF\xD8\xFF\xE0", 4) + r.path, "image/jpeg");
    return Reply::status_only(404);
  });
  SteamConfig config;
  config.web_api = config.store = config.shared_images = config.community_images = server->base_url();
  config.extra_ca_pem = testing::test_ca_pem();
  auto* app = new RecordingApp;

  auto sync =
      spawn_named("zelk-steam", [app, data, config] { run_definitions_sync(*app, data, system_clock(), config); });
  auto watcher = spawn_named("zelk-achievements", [app, data] { achievements_thread(*app, data); });
  ASSERT_TRUE(sync && watcher);
  sync->detach();
  watcher->detach();

  // The sweep: the stored list and its icons.
  ASSERT_TRUE(wait_for([&] {
    auto kept = load_achievement_list(data, "portal");
    return kept && kept->items.size() == 2 && fs::exists(data / "achievements" / "icons" / "portal" / "257.jpg");
  }));
  // The watcher follows the game from its next rebuild, at most five passes on.
  const fs::path list = data / "achievements" / "portal.txt";
  ASSERT_TRUE(wait_for([&] { return fs::exists(list) && testing::read_file(list) == "# steam\n256 100 1000\n"; }));
  EXPECT_TRUE(app->payloads("zelk-notice@notify").empty());  // a baseline is never announced

  auto view = achievements_command();
  ASSERT_TRUE(view) << view.error();
  ASSERT_EQ(view->size(), 2u);
  EXPECT_EQ((*view)[0]["id"], "@zelk");
  EXPECT_EQ((*view)[1]["id"], "portal");
  EXPECT_EQ((*view)[1]["unlocked"], 1);
  EXPECT_EQ((*view)[1]["total"], 2);

  std::size_t events_before = app->payloads("zelk-achievements@main").size();
  testing::write_file(stats, testing::user_stats_file({{1, 0, 1000}, {1, 1, 2000}}));
  ASSERT_TRUE(wait_for([&] { return !app->payloads("zelk-notice@notify").empty(); }));
  Json notice = app->payloads("zelk-notice@notify").at(0);
  EXPECT_EQ(notice["heading"], "Succès débloqué");
  EXPECT_EQ(notice["game"], "Portal");
  EXPECT_EQ(notice["name"], "Second");
  EXPECT_TRUE(notice["icon_url"].get<std::string>().starts_with("data:image/jpeg;base64,"));
  // The sync's own refresh of the page may still arrive late on a loaded machine;
  // the unlock itself is announced once.
  ASSERT_TRUE(wait_for([&] { return app->payloads("zelk-achievements@main").size() > events_before; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(app->payloads("zelk-notice@notify").size(), 1u);
}

}  // namespace
}  // namespace zelk::steam
