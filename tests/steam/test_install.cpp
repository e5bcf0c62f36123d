#include "steam/install.hpp"

#include <gtest/gtest.h>

#include "platform/steam_registry.hpp"
#include "steam_fixtures.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace zelk::steam;
using zelk::platform::read_hkcu_text;
using zelk::platform::registry_vdf_value;
using zelk::testing::read_file;
using zelk::testing::TempHome;
using zelk::testing::write_file;
namespace fs = std::filesystem;

const fs::path fixtures = zelk::testing::steam_fixtures();

// The fixture's registry.vdf with its Steam folder pointing at `folder`.
std::string registry_for(const fs::path& folder) {
  std::string text = read_file(fixtures / "registry.vdf");
  const std::string from = "\"/home/deck/.local/share/Steam\"";
  text.replace(text.find(from), from.size(), "\"" + folder.string() + "\"");
  return text;
}

void copy_steam_tree(const fs::path& to) {
  fs::create_directories(to);
  fs::copy(fixtures / "steam", to, fs::copy_options::recursive);
}

TEST(SteamRegistry, ReadsTheCurrentUsersSteamKeys) {
  const std::string text = read_file(fixtures / "registry.vdf");
  EXPECT_EQ(registry_vdf_value(text, "Software\\Valve\\Steam", "SteamPath"), "/home/deck/.local/share/Steam");
  EXPECT_EQ(registry_vdf_value(text, "software\\valve\\steam\\activeprocess", "activeuser"), "12345678");
  EXPECT_EQ(registry_vdf_value(text, "Software\\Valve\\Steam\\Apps\\480", "name"), "Spacewar");
  EXPECT_FALSE(registry_vdf_value(text, "Software\\Valve\\Steam", "SteamPID"));  // HKLM only
  EXPECT_FALSE(registry_vdf_value(text, "Software\\Valve\\Steam", "Apps"));      // a key, not a value
  EXPECT_FALSE(registry_vdf_value(text, "Software\\Valve", "SteamPath"));
}

TEST(SteamRegistry, TextVdfDetails) {
  const std::string text =
      "// comment\n\"Registry\" { \"HKCU\" { Software { \"Valve\" { \"Steam\" [$LINUX] {\n"
      "  \"Quoted\" \"a \\\"b\\\" c\\\\d\" \"Empty\" \"\"\n  \"Long\" \"" +
      std::string(1023, 'x') +
      "\"\n"
      "  \"TooLong\" \"" +
      std::string(1024, 'x') +
      "\"\n  \"Bad\" \"\xFF\"\n} } } }\n"
      "\"HKCU\" { \"Software\" { \"Valve\" { \"Steam\" { \"Second\" \"2\" } } } } }\n";
  EXPECT_EQ(registry_vdf_value(text, "Software\\Valve\\Steam", "quoted"), "a \"b\" c\\d");
  EXPECT_FALSE(registry_vdf_value(text, "Software\\Valve\\Steam", "Empty"));
  EXPECT_EQ(registry_vdf_value(text, "Software\\Valve\\Steam", "Long")->size(), 1023u);
  EXPECT_FALSE(registry_vdf_value(text, "Software\\Valve\\Steam", "TooLong"));
  EXPECT_EQ(registry_vdf_value(text, "Software\\Valve\\Steam", "Bad"), "\xEF\xBF\xBD");
  EXPECT_EQ(registry_vdf_value(text, "Software\\Valve\\Steam", "Second"), "2");  // a repeated section is searched too
  for (std::string bad : {"\"Registry\" {", "\"Registry\" { \"HKCU\" }", "\"a\" \"b", "}"})
    EXPECT_FALSE(registry_vdf_value(bad, "Software\\Valve\\Steam", "x")) << bad;
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "\"k\" {";
  EXPECT_FALSE(registry_vdf_value(deep, "Software\\Valve\\Steam", "x"));
}

TEST(SteamRegistry, SteamFolderFromRegistryFileThenUsualRoots) {
  TempHome home;
  EXPECT_FALSE(read_hkcu_text("Software\\Valve\\Steam", "SteamPath"));
  const std::vector<std::string> roots = {".steam/steam",
                                          ".steam/root",
                                          ".local/share/Steam",
                                          ".steam/debian-installation",
                                          ".var/app/com.valvesoftware.Steam/.local/share/Steam",
                                          "snap/steam/common/.local/share/Steam"};
  // The last root alone is found; then each earlier one takes over.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    fs::create_directories(home.root() / *it);
    EXPECT_EQ(read_hkcu_text("Software\\Valve\\Steam", "SteamPath"), (home.root() / *it).string()) << *it;
  }
  write_file(home.root() / ".steam/registry.vdf", registry_for("/opt/steam"));
  EXPECT_EQ(read_hkcu_text("Software\\Valve\\Steam", "SteamPath"), "/opt/steam");
  EXPECT_EQ(read_hkcu_text("Software\\Valve\\Steam\\ActiveProcess", "ActiveUser"), "12345678");
  EXPECT_FALSE(read_hkcu_text("Software\\Microsoft\\Windows", "SteamPath"));  // only Steam's keys are here
  EXPECT_FALSE(read_hkcu_text("Software\\Valve\\Steam\\ActiveProcess", "SteamPath"));
}

// Steam as a Flatpak or a Snap keeps its registry.vdf in the home it is given:
// the signed-in user comes from there, not from ~/.steam.
TEST(SteamUser, FlatpakAndSnapSteamKeepTheirOwnRegistry) {
  const std::string signed_in_only =
      "\"Registry\" { \"HKCU\" { \"Software\" { \"Valve\" { \"Steam\" { \"ActiveProcess\" { \"ActiveUser\" \"777\" } } "
      "} } } }\n";
  for (const char* sandbox : {".var/app/com.valvesoftware.Steam", "snap/steam/common"}) {
    SCOPED_TRACE(sandbox);
    {
      TempHome home;
      const fs::path steam = home.root() / sandbox / ".local/share/Steam";
      fs::create_directories(steam);
      write_file(home.root() / sandbox / ".steam/registry.vdf", registry_for(steam));
      EXPECT_EQ(steam_user(), (SteamUser{steam.string(), 12345678}));
    }
    {
      // A registry.vdf without SteamPath: the folder from the usual roots, the
      // account from that root's own registry.vdf; ~/.steam's names no one here.
      TempHome home;
      const fs::path steam = home.root() / sandbox / ".local/share/Steam";
      fs::create_directories(steam);
      write_file(home.root() / sandbox / ".steam/registry.vdf", signed_in_only);
      write_file(home.root() / ".steam/registry.vdf",
                 "\"Registry\" { \"HKCU\" { \"Software\" { \"Valve\" { \"Steam\" { \"ActiveProcess\" { \"ActiveUser\" "
                 "\"555\" } } } } } }\n");
      EXPECT_EQ(steam_user(), (SteamUser{steam.string(), 777}));
    }
  }
}

TEST(SteamUser, ActiveUserWinsWithoutReadingTheAccountList) {
  TempHome home;
  // No loginusers.vdf anywhere: the registry's account alone decides.
  write_file(home.root() / ".steam/registry.vdf", registry_for(home.root() / "nowhere"));
  EXPECT_EQ(steam_user(), (SteamUser{(home.root() / "nowhere").string(), 12345678}));
  EXPECT_EQ(steam_user_from("/s", "+12345"), (SteamUser{"/s", 12345}));
}

TEST(SteamUser, SignedOutFallsBackOnTheLastLogin) {
  TempHome home;
  copy_steam_tree(home.root() / ".local/share/Steam");
  write_file(home.root() / ".steam/registry.vdf", read_file(fixtures / "registry-signed-out.vdf"));
  auto user = steam_user();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->folder, (home.root() / ".local/share/Steam").string());
  EXPECT_EQ(user->account, 39734272u);  // Timestamp 200 beats the MostRecent one
  EXPECT_TRUE(fs::exists(user_stats_path(user->folder, user->account, 480)));
  EXPECT_TRUE(fs::exists(stats_schema_path(user->folder, 480)));
}

TEST(SteamUser, NoFolderNoUser) {
  EXPECT_FALSE(steam_user_from(std::nullopt, "12345"));
  EXPECT_FALSE(steam_user_from("", "12345"));
  TempHome home;
  EXPECT_FALSE(steam_user());
  write_file(home.root() / "s/config/loginusers.vdf", "\"76561198000000000\"\n{\n\"Timestamp\" \"5\"\n}\n\xFF\n");
  EXPECT_FALSE(steam_user_from((home.root() / "s").string(), "0"));  // not UTF-8
  write_file(home.root() / "s/config/loginusers.vdf", "\"76561198000000000\"\n{\n\"Timestamp\" \"5\"\n}\n");
  EXPECT_EQ(steam_user_from((home.root() / "s/").string(), std::nullopt)->account, 39734272u);
  EXPECT_EQ(steam_user_from((home.root() / "s").string(), "abc")->account, 39734272u);
  EXPECT_EQ(steam_user_from((home.root() / "s").string(), "4294967296")->account, 39734272u);
}

TEST(SteamUser, LoginUsersTable) {
  const std::string a = "\"76561197960287930\"\n";  // account 22202
  const std::string b = "\"76561198000000000\"\n";  // account 39734272
  struct Row {
    std::string text;
    std::optional<std::uint32_t> account;
  };
  const std::vector<Row> rows = {
      {"\"users\"\n{\n" + a + "{\n\"Timestamp\" \"100\"\n}\n" + b + "{\n\"Timestamp\" \"200\"\n}\n}\n", 39734272},
      {a + "\"Timestamp\" \"300\"\r\n" + b + "\"Timestamp\" \"200\"\n", 22202},
      {a + "\"Timestamp\" \"7\"\n" + b + "\"Timestamp\" \"7\"\n", 39734272},  // a tie: the larger id
      {b + "\"Timestamp\" \"7\"\n" + a + "\"Timestamp\" \"7\"\n", 39734272},
      {"\"Timestamp\" \"100\"\n", std::nullopt},                               // before any id
      {"\"76561197960287930\" \"x\"\n\"Timestamp\" \"100\"\n", std::nullopt},  // two tokens open nothing
      {"\"103582791429521408\"\n\"Timestamp\" \"100\"\n", std::nullopt},       // a group id
      {a + "\"users\"\n\"Timestamp\" \"100\"\n", std::nullopt},                // the section name resets
      {a + "\"timestamp\" \"100\"\n", 22202},
      {a + "\"Timestamps\" \"100\"\n", std::nullopt},
      {a + "\"Timestamp\" \"9\"\n" + b + "\"Timestamp\" \"\"\n" + b + "\"Timestamp\" \"x\"\n", 22202},
      {a + "\t\t\"Timestamp\"\t\t\"+100\n", 22202},  // the unclosed last piece is a token
      {"\"+76561197960287930\"\n\"Timestamp\" \"1\"\n", 22202},
      {"", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(last_login_account(r.text), r.account) << r.text;
}

TEST(SteamUser, PathsJoinWithOneSlash) {
  EXPECT_EQ(join_steam_path("/s", "config/loginusers.vdf"), "/s/config/loginusers.vdf");
  EXPECT_EQ(join_steam_path("/s/", "x"), "/s/x");
  EXPECT_EQ(user_stats_path("/s", 7, 480), fs::path("/s/appcache/stats/UserGameStats_7_480.bin"));
  EXPECT_EQ(stats_schema_path("/s", 480), fs::path("/s/appcache/stats/UserGameStatsSchema_480.bin"));
}

}  // namespace
