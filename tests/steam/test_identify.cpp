#include "steam/identify.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>

#include "base/json.hpp"
#include "steam_server_config.hpp"
#include "support/pe_writer.hpp"
#include "support/temp_home.hpp"

namespace zelk::steam {
namespace {

using testing::Received;
using testing::Reply;
using testing::ScriptedServer;

std::string decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string term_of(const Received& r) {
  auto at = r.query.find("term=");
  auto end = r.query.find('&', at);
  return decode(r.query.substr(at + 5, end - at - 5));
}

// A store that knows a few titles: each term maps to the items it answers.
class FakeStore {
 public:
  FakeStore() {
    server.on("/api/storesearch/", [this](const Received& r) {
      Json items = Json::array();
      if (auto it = titles.find(term_of(r)); it != titles.end())
        for (const auto& [app, name] : it->second) items.push_back({{"type", "app"}, {"name", name}, {"id", app}});
      return Reply::json(write_json(Json{{"total", items.size()}, {"items", items}}));
    });
  }
  std::vector<std::string> terms() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(term_of(r));
    return out;
  }
  ScriptedServer server;
  std::map<std::string, std::vector<std::pair<std::uint32_t, std::string>>> titles;
  SteamConfig config() const { return config_for(server); }
};

std::string pe_named(std::u16string product, std::u16string description = u"") {
  testing::VersionSpec spec;
  spec.tables = {{"040904b0", {{"ProductName", product}, {"FileDescription", description}}}};
  spec.translations = {{0x0409, 1200}};
  return testing::pe_with_version(testing::version_info(spec));
}

TEST(Identify, SteamLibraryManifestWinsWithoutAnyRequest) {
  testing::TempHome home;
  FakeStore store;
  store.titles["Portal"] = {{400, "Portal"}};
  const auto lib = home.root() / "SteamLibrary/steamapps";
  testing::write_file(
      lib / "appmanifest_620.acf",
      "\"AppState\"\n{\n\t\"appid\"\t\t\"620\"\n\t\"name\"\t\t\"Portal 2\"\n\t\"installdir\"\t\t\"Portal 2\"\n}\n");
  const auto exe = lib / "common/Portal 2/portal2.exe";
  testing::write_file(exe, pe_named(u"Portal"));
  testing::write_file(exe.parent_path() / "steam_appid.txt", "999");
  auto got = identify_game(exe, store.config());
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, (GameMatch{"Portal 2", 620, true}));
  EXPECT_EQ(store.server.request_count(), 0u);
}

TEST(Identify, GogInfoFileNamesTheGame) {
  testing::TempHome home;
  FakeStore store;
  store.titles["The Witcher"] = {{20900, "The Witcher: Enhanced Edition"}, {20901, "The Witcher"}};
  const auto folder = home.root() / "GOG Games/Witcher";
  testing::write_file(folder / "goggame-2.info", R"({"gameId":"2","rootGameId":"1","name":"Add-on"})");
  testing::write_file(folder / "GOGGAME-1.INFO", R"({"gameId":"1","rootGameId":"1","name":"The Witcher"})");
  testing::write_file(folder / "goggame-big.info", std::string(6u << 20, ' '));
  ASSERT_EQ(::mkfifo((folder / "goggame-fifo.info").c_str(), 0600), 0);
  std::filesystem::create_directories(folder / "goggame-dir.info");
  const auto exe = folder / "bin/witcher.exe";
  testing::write_file(exe, "MZ");
  auto got = identify_game(exe, store.config());
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, (GameMatch{"The Witcher", 20901, false}));
  EXPECT_EQ(store.terms(), (std::vector<std::string>{"The Witcher"}));
}

TEST(Identify, GogFileWithoutIdsEndsTheSearchBeforeEpic) {
  testing::TempHome home;
  const auto program_data = home.root() / "ProgramData";
  home.set_env("ProgramData", program_data.string());
  const auto folder = home.root() / "Games/Quiet Hills";
  testing::write_file(folder / "goggame-9.info", R"({"title":"no ids, no name"})");
  testing::write_file(program_data / "Epic/EpicGamesLauncher/Data/Manifests/A.item",
                      write_json(Json{{"InstallLocation", folder.string()}, {"DisplayName", "From Epic"}}));
  const auto exe = folder / "qh.exe";
  testing::write_file(exe, "");
  EXPECT_EQ(name_candidates(exe, {}), (std::vector<std::string>{"Quiet Hills"}));
  testing::write_file(folder / "goggame-9.info", R"({"name":"From GOG"})");
  EXPECT_EQ(name_candidates(exe, {}).front(), "From GOG");
  std::filesystem::remove(folder / "goggame-9.info");
  EXPECT_EQ(name_candidates(exe, {}).front(), "From Epic");
}

TEST(Identify, GogIdsMustBeTheSameValueOfTheSameKind) {
  testing::TempHome home;
  home.set_env("ProgramData", std::nullopt);
  const auto exe = home.root() / "Jeux/ab/x1.exe";
  struct Case {
    const char* info;
    std::optional<std::string> want;
  } cases[] = {
      {R"({"gameId":"7","rootGameId":"7","name":"Strings"})", "Strings"},
      {R"({"gameId":7,"rootGameId":7,"name":"Numbers"})", "Numbers"},
      {R"({"gameId":7,"rootGameId":7.0,"name":"Integer and fraction"})", std::nullopt},
      {R"({"gameId":"7","rootGameId":7,"name":"Text and number"})", std::nullopt},
      {R"({"gameId":{"a":1,"b":[2]},"rootGameId":{"b":[2],"a":1},"name":"Objects in any order"})",
       "Objects in any order"},
      {R"({"gameId":[1,2],"rootGameId":[2,1],"name":"Arrays in another order"})", std::nullopt},
  };
  for (const Case& c : cases) {
    testing::write_file(exe.parent_path() / "goggame-7.info", c.info);
    EXPECT_EQ(store_client_name(exe), c.want) << c.info;
  }
}

TEST(Identify, EpicManifestUnderAWinePrefix) {
  testing::TempHome home;
  home.set_env("ProgramData", std::nullopt);
  const auto drive = home.root() / "prefix/drive_c";
  const auto manifests = drive / "ProgramData/Epic/EpicGamesLauncher/Data/Manifests";
  testing::write_file(manifests / "root.item", R"({"InstallLocation":"C:\\","DisplayName":"Everything"})");
  testing::write_file(manifests / "notes.txt",
                      R"({"InstallLocation":"C:/Games/FortNite/","DisplayName":"Not an item"})");
  testing::write_file(manifests / "F.item", R"({"InstallLocation":"C:/Games/FortNite/","DisplayName":"Fortnite"})");
  const auto exe = drive / "Games/FORTNITE/bin/x.exe";
  testing::write_file(exe, "");
  EXPECT_EQ(store_client_name(exe), "Fortnite");
  EXPECT_EQ(store_client_name(drive / "Other/y.exe"), std::nullopt);
}

TEST(Identify, VersionResourceNameFoundInTheStore) {
  testing::TempHome home;
  FakeStore store;
  store.titles["Hollow Realms"] = {{777, "Hollow Realms"}};
  const auto exe = home.root() / "Jeux/HR/hr.exe";
  std::filesystem::create_directories(exe.parent_path());
  std::filesystem::copy_file(std::filesystem::path(ZELK_SOURCE_DIR) / "tests/fixtures/pe/game-x86_64.exe", exe);
  auto got = identify_game(exe, store.config());
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, (GameMatch{"Hollow Realms", 777, false}));
  EXPECT_EQ(store.terms(), (std::vector<std::string>{"Hollow Realms"}));
}

TEST(Identify, TitleThatNeedsTheStoreSearch) {
  testing::TempHome home;
  FakeStore store;
  store.titles["Fallout 4"] = {{1151340, "Fallout 76"}, {377160, "Fallout 4: Game of the Year Edition"}};
  const auto exe = home.root() / "Games/Fallout 4/Binaries/Win64/Fallout4-Win64-Shipping.exe";
  testing::write_file(exe, "");
  auto got = identify_game(exe, store.config());
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, (GameMatch{"Fallout 4: Game of the Year Edition", 377160, false}));
  EXPECT_EQ(store.terms(), (std::vector<std::string>{"Fallout 4"}));
}

TEST(Identify, CandidateOrderAndFilter) {
  testing::TempHome home;
  const auto exe = home.root() / "Jeux/Hollow Knight/hollow_knight.exe";
  testing::write_file(exe, "");
  testing::write_file(exe.parent_path() / "hollow_knight_Data/app.info",
                      "Team Cherry\r\nHollow Knight Unity\r\nmore\n");
  // The executable's and the folder's names give the same key as the version name.
  EXPECT_EQ(name_candidates(exe, {"Hollow Knight™", "  HK  "}),
            (std::vector<std::string>{"Hollow Knight™", "Hollow Knight Unity"}));
  const auto shipping = home.root() / "Jeux/MyGame/Binaries/Win64/MyGame-Win64-Shipping.exe";
  testing::write_file(shipping, "");
  EXPECT_EQ(name_candidates(shipping, {}), (std::vector<std::string>{"My Game"}));
  const auto one_line = home.root() / "Jeux/Solo/solo.exe";
  testing::write_file(one_line.parent_path() / "solo_Data/app.info", "Only line\n");
  testing::write_file(one_line, "");
  EXPECT_EQ(name_candidates(one_line, {}), (std::vector<std::string>{"solo"}));
  const std::string long_name(100, 'a');
  const auto deep = home.root() / "Jeux" / long_name / "z.exe";
  testing::write_file(deep, "");
  EXPECT_EQ(name_candidates(deep, {}), (std::vector<std::string>{std::string(80, 'a')}));
}

TEST(Identify, SteamAppIdFiles) {
  testing::TempHome home;
  const auto top = home.root() / "Jeux/Quest";
  const auto exe = top / "a/b/quest.exe";
  testing::write_file(exe, "");
  struct Case {
    const char* near;
    const char* above;
    std::optional<std::uint32_t> want;
  };
  for (const Case& c : {Case{"480", "220", 220}, Case{"0", nullptr, std::nullopt},
                        Case{"\xEF\xBB\xBF\xEF\xBB\xBF 220\r\n", nullptr, 220}, Case{"220abc", nullptr, 220},
                        Case{"abc", "17", 17}, Case{"99999999999", nullptr, std::nullopt}}) {
    std::filesystem::remove(exe.parent_path() / "steam_appid.txt");
    std::filesystem::remove(top / "steam_appid.txt");
    testing::write_file(exe.parent_path() / "steam_appid.txt", c.near);
    if (c.above) testing::write_file(top / "steam_appid.txt", c.above);
    EXPECT_EQ(steam_appid_near(exe), c.want) << c.near;
  }
  testing::write_file(top / "steam_appid.txt", "17");
  auto got = identify_game(exe, unreachable_config());
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, (GameMatch{"quest", 17, false}));

  const auto bare = home.root() / "Jeux/ab/x1.exe";
  testing::write_file(bare, "");
  testing::write_file(bare.parent_path() / "steam_appid.txt", "4000");
  EXPECT_EQ(*identify_game(bare, unreachable_config()), (GameMatch{"", 4000, false}));
}

TEST(Identify, StoreFailureEndsTheIdentification) {
  testing::TempHome home;
  ScriptedServer server;
  int calls = 0;
  server.on("/api/storesearch/",
            [&](const Received&) { return ++calls == 3 ? Reply::status_only(503) : Reply::json(R"({"items":[]})"); });
  const auto exe = home.root() / "Jeux/Alpha Base/Gamma Dir/delta.exe";
  testing::write_file(exe, pe_named(u"Epsilon"));
  auto got = identify_game(exe, config_for(server));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Steam injoignable : http status: 503");
  EXPECT_EQ(server.request_count(), 3u);

  auto down = identify_game(exe, unreachable_config());
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().starts_with("Steam injoignable : "));
}

TEST(Identify, NothingWithoutCandidatesAndAtMostEightSearches) {
  testing::TempHome home;
  const auto bare = home.root() / "Jeux/ab/x1.exe";
  testing::write_file(bare, "");
  auto none = identify_game(bare, unreachable_config());
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, std::nullopt);

  FakeStore store;
  const auto exe = home.root() / "Fifth/Fourth/Third/Second/First/Zero/wanted.exe";
  testing::write_file(exe, pe_named(u"Product Name", u"Description Text"));
  testing::write_file(exe.parent_path() / "goggame-5.info", R"({"gameId":5,"rootGameId":5,"name":"Gog Name"})");
  testing::write_file(exe.parent_path() / "wanted_Data/app.info", "x\nUnity Name");
  auto got = identify_game(exe, store.config());
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::nullopt);
  EXPECT_EQ(store.terms(), (std::vector<std::string>{"Gog Name", "Product Name", "Description Text", "Unity Name",
                                                     "wanted", "Zero", "First", "Second"}));
}

TEST(Identify, TheStoreIsNeverAskedForTheLoginNameOrTheFoldersAboveHome) {
  testing::TempHome home;
  FakeStore store;
  const auto exe = home.root() / "Blue Fox/bf.exe";
  testing::write_file(exe, "");
  auto got = identify_game(exe, store.config());
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, std::nullopt);
  EXPECT_EQ(store.terms(), (std::vector<std::string>{"Blue Fox"}));

  // Under a Wine prefix: neither the prefix, its drive_c, nor its profile folder.
  FakeStore prefix_store;
  const auto wine = home.root() / ".wine/drive_c/users" / home.root().filename() / "Red Owl/ro.exe";
  testing::write_file(wine, "");
  ASSERT_TRUE(identify_game(wine, prefix_store.config()));
  EXPECT_EQ(prefix_store.terms(), (std::vector<std::string>{"Red Owl"}));
}

}  // namespace
}  // namespace zelk::steam
