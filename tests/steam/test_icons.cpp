#include "steam/icons.hpp"

#include <gtest/gtest.h>

#include "steam_server_config.hpp"
#include "support/temp_home.hpp"

namespace zelk::steam {
namespace {

namespace fs = std::filesystem;
using testing::Received;
using testing::Reply;
using testing::ScriptedServer;

const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "png-data";
const std::string jpg =
    "\xFF\xD8\xFF"
    "jpeg-data";

const std::string shared_path = "/shared/community_assets/images/apps/620/";
const std::string community_path = "/community/steamcommunity/public/images/apps/620/";

std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> paths_of(const ScriptedServer& server) {
  std::vector<std::string> out;
  for (const auto& r : server.requests()) out.push_back(r.path);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Icons, NameRuleAndSignatures) {
  for (const char* good : {"a.jpg", "0f3A_b-c.png", "x"}) EXPECT_TRUE(is_fetchable_icon_name(good)) << good;
  for (const char* bad :
       {"", "..", "a..png", "../x.png", "a b.png", "a/b.png", "a\\b.png", "é.png", "a%2F.png", "a?.png"})
    EXPECT_FALSE(is_fetchable_icon_name(bad)) << bad;
  EXPECT_EQ(image_extension(jpg), "jpg");
  EXPECT_EQ(image_extension(png), "png");
  EXPECT_EQ(image_extension("\xFF\xD8"), std::nullopt);
  EXPECT_EQ(image_extension(std::string("\x89PNG\r\n\x1A", 7)), std::nullopt);
  EXPECT_EQ(image_extension("GIF89a......"), std::nullopt);
  EXPECT_EQ(image_extension("RIFF....WEBPVP8 "), std::nullopt);
  EXPECT_EQ(image_extension("<html></html>"), std::nullopt);
}

TEST(Icons, RunsOfAQuarter) {
  EXPECT_EQ(icon_run_sizes(0), std::vector<std::size_t>{});
  EXPECT_EQ(icon_run_sizes(1), std::vector<std::size_t>{1});
  EXPECT_EQ(icon_run_sizes(5), (std::vector<std::size_t>{2, 2, 1}));
  EXPECT_EQ(icon_run_sizes(10), (std::vector<std::size_t>{3, 3, 3, 1}));
  EXPECT_EQ(icon_run_sizes(13), (std::vector<std::size_t>{4, 4, 4, 1}));
}

TEST(Icons, LandAsTheirRealFormatAndBadNamesAreSkipped) {
  testing::TempHome home;
  ScriptedServer server;
  server.on(shared_path + "one.jpg", Reply::bytes(png, "image/jpeg"));
  server.on(shared_path + "two.png", Reply::bytes(jpg, "image/png"));
  server.on(community_path + "three.jpg", Reply::bytes(jpg));  // the shared server answers 404
  server.on(shared_path + "html.png", Reply::bytes("<html>nope</html>", "text/html"));
  server.on(community_path + "html.png", Reply::bytes("GIF89a-not-ours", "image/gif"));
  server.on(shared_path + "exact.png", Reply::bytes(png + std::string((1u << 20) - png.size(), 'x')));
  server.on(shared_path + "big.png", Reply::bytes(png + std::string((1u << 20) - png.size() + 1, 'x')));
  const std::vector<Entry> entries = {
      {1, "A", "", false, "one.jpg"},    {2, "B", "", false, "two.png"},       {3, "C", "", false, "three.jpg"},
      {4, "D", "", false, "html.png"},   {5, "E", "", false, "exact.png"},     {6, "F", "", false, "big.png"},
      {7, "G", "", false, ""},           {8, "H", "", false, "../escape.png"}, {9, "I", "", false, "a b.png"},
      {10, "J", "", false, "sub/x.png"}, {11, "K", "", false, "\xC3\xA9.png"}};
  download_icons(home.data_folder(), "portal-2", 620, entries, config_for(server));
  const fs::path folder = home.data_folder() / "achievements/icons/portal-2";
  EXPECT_EQ(files_in(folder), (std::vector<std::string>{"1.png", "2.jpg", "3.jpg", "5.png"}));
  EXPECT_EQ(testing::read_file(folder / "1.png"), png);
  EXPECT_EQ(testing::read_file(folder / "2.jpg"), jpg);
  EXPECT_EQ(fs::file_size(folder / "5.png"), 1u << 20);
  for (const auto& path : paths_of(server)) {
    EXPECT_EQ(path.find(".."), std::string::npos) << path;
    EXPECT_EQ(path.find("escape"), std::string::npos) << path;
    EXPECT_EQ(path.find("sub"), std::string::npos) << path;
  }
  EXPECT_EQ(server.request_count(), 9u);  // 1, 2, 5 once; 3, 4, 6 on both servers

  // Present icons, under either extension, are never fetched again.
  const std::size_t before = server.request_count();
  download_icons(home.data_folder(), "portal-2", 620, {entries[0], entries[1], entries[2]}, config_for(server));
  EXPECT_EQ(server.request_count(), before);
}

TEST(Icons, NothingMissingMeansNoFolderAndNoRequest) {
  testing::TempHome home;
  ScriptedServer server;
  download_icons(home.data_folder(), "g", 620, {{1, "A", "", false, ""}, {2, "B", "", false, "../x"}},
                 config_for(server));
  EXPECT_FALSE(fs::exists(home.data_folder() / "achievements"));
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(Icons, FolderThatCannotBeCreatedFetchesNothing) {
  testing::TempHome home;
  ScriptedServer server;
  testing::write_file(home.data_folder() / "achievements/icons/g", "a file");
  download_icons(home.data_folder(), "g", 620, {{1, "A", "", false, "one.png"}}, config_for(server));
  EXPECT_EQ(server.request_count(), 0u);
  download_icons(home.data_folder(), "../g", 620, {{1, "A", "", false, "one.png"}}, config_for(server));
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(Icons, WorkerStopsAtItsThirdFailure) {
  testing::TempHome home;
  ScriptedServer server;
  const fs::path folder = home.root() / "icons";
  fs::create_directories(folder);
  const std::vector<Entry> run = {{1, "", "", false, "a.png"},
                                  {2, "", "", false, "b.png"},
                                  {3, "", "", false, "c.png"},
                                  {4, "", "", false, "d.png"}};
  const SteamConfig config = config_for(server);
  icon_worker(run, steam_agent(config), folder, 620, config);
  EXPECT_EQ(server.request_count(), 6u);
  EXPECT_TRUE(files_in(folder).empty());

  // Failures of one worker do not count against another: eight missing icons make
  // four runs of two, each worker stays below three failures, so every icon is
  // tried on both servers.
  ScriptedServer fresh;
  std::vector<Entry> eight;
  for (std::uint32_t i = 1; i <= 8; ++i) eight.push_back({i, "", "", false, "i" + std::to_string(i) + ".png"});
  download_icons(home.data_folder(), "g", 620, eight, config_for(fresh));
  EXPECT_EQ(fresh.request_count(), 16u);
}

TEST(Icons, FailedWriteLeavesNoTemporaryFile) {
  testing::TempHome home;
  ScriptedServer server;
  const fs::path folder = home.data_folder() / "achievements/icons/g";
  // While the icon downloads, a folder appears where the file should go: the final
  // rename fails and the temporary copy must go with it.
  server.on(shared_path + "one.png", [&](const Received&) {
    fs::create_directories(folder / "1.png" / "inside");
    return Reply::bytes(png);
  });
  server.on(shared_path + "two.png", Reply::bytes(png));
  download_icons(home.data_folder(), "g", 620, {{1, "", "", false, "one.png"}, {2, "", "", false, "two.png"}},
                 config_for(server));
  EXPECT_EQ(files_in(folder), (std::vector<std::string>{"1.png", "2.png"}));
  EXPECT_TRUE(fs::is_directory(folder / "1.png"));
  EXPECT_EQ(testing::read_file(folder / "2.png"), png);
}

}  // namespace
}  // namespace zelk::steam
