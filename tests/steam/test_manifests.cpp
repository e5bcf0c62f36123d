/*
 * Checks how the path of a program leads to a Steam app id. The install folder is cut out of the
 * path, the .acf text files beside the common folder are scanned for a matching installdir, and an
 * order key ranks the matches when several share that folder. The tests climb from single text
 * lookups over one manifest and a folder scan to installed_steam_app, which gives the final pick.
 * Fixture manifests serve the realistic cases, and TempHome folders the odd names and ties.
 */
#include "steam/manifests.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "steam_fixtures.hpp"
#include "support/temp_home.hpp"

namespace {

using namespace zelk::steam;
using zelk::testing::TempHome;
using zelk::testing::write_file;
namespace fs = std::filesystem;

const fs::path library = zelk::testing::steam_fixtures() / "library/steamapps";

// Values go in unescaped, so a quote inside one would end it early for the reader.
std::string manifest(std::string_view appid, std::string_view name, std::string_view installdir) {
  return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::string(appid) + "\"\n\t\"name\"\t\t\"" + std::string(name) +
         "\"\n\t\"installdir\"\t\t\"" + std::string(installdir) + "\"\n}\n";
}

// Drains the scan, then asks twice more, since an exhausted scan must stay empty. Callers pass the
// key in lower case and must not rely on the order, which is that of the directory iterator.
std::vector<GameMatch> scan_all(const fs::path& folder, std::string key) {
  AppManifestScan scan(fs::directory_iterator(folder), std::move(key));
  std::vector<GameMatch> out;
  while (auto m = scan.next()) out.push_back(*m);
  EXPECT_FALSE(scan.next());
  EXPECT_FALSE(scan.next());
  return out;
}

TEST(TextKeyValue, Lookup) {
  const std::string text =
      "\"AppState\"\n{\n\t\"appid\"\n\t\"AppID\"\t\t\"220\"\r\n\t\"name\"\t\"Say \\\"hi\\\" now\"\n"
      "\t\"open\"\t\"to the end\n\t\"empty\"\t\"\"\n\t\"аppid\"\t\"1\"\n}";
  EXPECT_EQ(text_key_value(text, "appid"), "220");  // a line without value is passed over
  // A backslash does not escape: the value ends at the next quote, which leaves the text Say and
  // one backslash.
  EXPECT_EQ(text_key_value(text, "NAME"), "Say \\");
  // The closing quote is missing, so the value stops at the line break.
  EXPECT_EQ(text_key_value(text, "open"), "to the end");
  EXPECT_EQ(text_key_value(text, "empty"), "");
  EXPECT_FALSE(text_key_value(text, "missing"));
  EXPECT_FALSE(text_key_value(text, "app"));
  // Braces are not tracked; the first line with the key wins, however deep it lies.
  EXPECT_EQ(text_key_value("\"outer\"\n{\n\"inner\"\n{\n\"k\" \"deep\"\n}\n\"k\" \"shallow\"\n}", "k"), "deep");
}

TEST(Manifests, AppIdValues) {
  // One leading plus and leading zeros are accepted, spaces and minus signs are not. The id must
  // fit 32 bits: 4294967295 passes and 4294967296 yields no match.
  const std::pair<const char*, std::optional<std::uint32_t>> rows[] = {
      {"+220", 220},
      {"0220", 220},
      {"0", 0},
      {"4294967295", 4294967295u},
      {" 220", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"4294967296", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const auto& [appid, app] : rows) {
    // The install folder matches in each row, so the app id alone decides the outcome.
    auto m = manifest_match(manifest(appid, "Game", "Game"), "game");
    EXPECT_EQ(m.has_value(), app.has_value()) << appid;
    if (m && app) {
      EXPECT_EQ(m->app, *app);
    }
  }
}

TEST(Manifests, InstallDirComparesInUnicodeLowerCase) {
  // Case folding covers É, but accents are not dropped, so ete stays different from été.
  EXPECT_TRUE(manifest_match(manifest("1", "x", "ÉTÉ Game"), "été game"));
  EXPECT_FALSE(manifest_match(manifest("1", "x", "ete game"), "été game"));
  // The name equals the key here, yet without an installdir there is no match. A missing name, by
  // contrast, just leaves that field empty.
  EXPECT_FALSE(manifest_match("\"appid\" \"1\"\n\"name\" \"x\"\n", "x"));
  auto nameless = manifest_match("\"appid\" \"7\"\n\"installdir\" \"X\"\n", "x");
  ASSERT_TRUE(nameless);
  EXPECT_EQ(*nameless, (GameMatch{"", 7, true}));
  // Invalid UTF-8 becomes U+FFFD before the lookup.
  auto lossy = manifest_match(manifest("9", "Bad \xFF name", "Bad\xFE"), "bad\xEF\xBF\xBD");
  ASSERT_TRUE(lossy);
  EXPECT_EQ(lossy->name, "Bad \xEF\xBF\xBD name");
}

TEST(Manifests, ScanReadsAcfFilesInAnyCaseOnly) {
  auto garrys = scan_all(library, "garrysmod");
  ASSERT_EQ(garrys.size(), 1u);  // APPMANIFEST_4000.ACF; not .acf nor x.acf.bak
  EXPECT_EQ(garrys[0], (GameMatch{"Garry's Mod", 4000, true}));
  // Three manifests name this one folder, so the scan has to return all of them, not stop at the
  // first.
  auto cod = scan_all(library, "call of duty black ops ii");
  std::vector<std::uint32_t> apps;
  for (const auto& m : cod) apps.push_back(m.app);
  std::sort(apps.begin(), apps.end());
  EXPECT_EQ(apps, (std::vector<std::uint32_t>{202970, 202990, 212910}));
}

TEST(Manifests, ScanSkipsFoldersAndUnreadableEntries) {
  TempHome home;
  const fs::path apps = home.root() / "steamapps";
  // A folder whose own name ends in .acf must be passed over without ending the scan.
  fs::create_directories(apps / "folder.acf");
  write_file(apps / "x.Acf", manifest("5", "Five", "Same"));
  write_file(apps / "y.acf", manifest("6", "Six", "same"));
  write_file(apps / "z.acf", manifest("7", "Other", "other"));
  // The file name is not valid UTF-8, but the extension is enough for the file to be read, so app
  // 8 is expected.
  write_file(apps / "\xFF\xFE.acf", manifest("8", "Lossy", "SAME"));
  auto found = scan_all(apps, "same");
  std::vector<std::uint32_t> ids;
  for (const auto& m : found) ids.push_back(m.app);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{5, 6, 8}));
}

TEST(SteamCommonDir, FindsTheInnermostInstallFolder) {
  // Path parts are compared whole and without case, so commons and xsteamapps do not count, and
  // the spelling of the input is kept. The last steamapps/common pair wins, and a part must follow
  // it; that part may be the program itself.
  const std::pair<const char*, std::optional<const char*>> rows[] = {
      {"/d/SteamLibrary/steamapps/common/Game/bin/win64/game.exe", "/d/SteamLibrary/steamapps/common/Game"},
      {"/d/SteamApps/Common/Game/game", "/d/SteamApps/Common/Game"},
      {"/a/steamapps/common/Outer/steamapps/common/Inner/x", "/a/steamapps/common/Outer/steamapps/common/Inner"},
      {"/a/steamapps/common/game.exe", "/a/steamapps/common/game.exe"},
      {"steamapps/common/Game/x", "steamapps/common/Game"},
      {"/a/steamapps/common", std::nullopt},
      {"/a/steamapps/commons/Game/x", std::nullopt},
      {"/a/xsteamapps/common/Game/x", std::nullopt},
      {"/common/Game", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [in, out] : rows) {
    auto dir = steam_common_dir(in);
    EXPECT_EQ(dir.has_value(), out.has_value()) << in;
    if (dir && out) {
      EXPECT_EQ(*dir, fs::path(*out)) << in;
    }
  }
}

TEST(InstalledSteamApp, PicksAmongManifestsOfOneInstallFolder) {
  const fs::path cod = library / "common/Call of Duty Black Ops II";
  const std::vector<std::string> no_hints;
  struct Row {
    fs::path exe;
    std::vector<std::string> hints;
    std::uint32_t app;
  };
  // The end of the program name serves as a hint: mp looks for multiplayer and zm for zombies in
  // the manifest names. A name given in hints also decides, compared without marks such as ® or
  // the colon.
  const Row rows[] = {
      {cod / "t6mp.exe", {}, 202990},
      {cod / "t6zm.exe", {}, 212910},
      {cod / "t6sp.exe", {"Call of Duty®: Black Ops II - Zombies"}, 212910},  // a hint name
      {cod / "t6sp.exe", {}, 202970},                                         // else the shortest name
      {cod / "t6servermp.exe", {}, 202970},                                   // server wins over mp, no name has it
      {library / "common/Half-Life 2/hl2_linux", {}, 220},
      {library / "common/GarrysMod/bin/linux64/gmod", {}, 4000},
  };
  for (const auto& r : rows) {
    auto m = installed_steam_app(r.exe, r.hints);
    ASSERT_TRUE(m) << r.exe;
    EXPECT_EQ(m->app, r.app) << r.exe;
    EXPECT_TRUE(m->installed);
  }
  // Three ways to find nothing: no manifest names the folder, the steamapps folder does not exist,
  // and the path has no steamapps/common at all.
  EXPECT_FALSE(installed_steam_app(library / "common/Nothing/x.exe", no_hints));
  EXPECT_FALSE(installed_steam_app("/no/steamapps/common/Game/x", no_hints));
  EXPECT_FALSE(installed_steam_app("/home/user/game.exe", no_hints));
}

TEST(InstalledSteamApp, OrderKeyTiesAndNonUtf8Names) {
  TempHome home;
  const fs::path apps = home.root() / "lib/steamapps";
  // Beta comes first by file name but Alfa has the smaller id, so picking the first file found
  // would not pass for the tie rule.
  write_file(apps / "a.acf", manifest("30", "Beta", "Game"));
  write_file(apps / "b.acf", manifest("20", "Alfa", "Game"));
  write_file(apps / "c.acf", manifest("10", "Longer name", "Game"));
  write_file(apps / "d.acf", manifest("40", "Game Server", "Game"));
  // Nothing is created under common: the lookup works from the path text and the manifests alone.
  const fs::path dir = apps / "common/Game";
  EXPECT_EQ(installed_steam_app(dir / "game", {})->app, 20u);  // equal length: smaller id
  EXPECT_EQ(installed_steam_app(dir / "dedicated_server", {})->app, 40u);
  EXPECT_EQ(installed_steam_app(dir / "gamemp", {})->app, 20u);  // a hint no name holds changes nothing
  EXPECT_FALSE(installed_steam_app(dir / "\xFF.exe", {}));       // stem not UTF-8
  // Read as text, this installdir becomes B and U+FFFD; the raw folder name in the path must not
  // be matched with it.
  write_file(apps / "e.acf", manifest("50", "Bad", "B\xC3"));
  EXPECT_FALSE(installed_steam_app(apps / "common/B\xC3/x", {}));  // install folder not UTF-8
  // A program lying directly in common is its own install folder, extension and all.
  write_file(apps / "f.acf", manifest("60", "Solo", "Solo.EXE"));
  EXPECT_EQ(installed_steam_app(apps / "common/solo.exe", {})->app, 60u);

  GameMatch a{"Alfa", 20, true}, s{"Game Server", 40, true};
  // The smaller key wins. With the server hint Game Server beats the shorter Alfa, without one
  // Alfa leads, and a listed name puts Game Server ahead again despite case and the ™ sign.
  EXPECT_LT(manifest_order_key(s, "server", {}), manifest_order_key(a, "server", {}));
  EXPECT_LT(manifest_order_key(a, std::nullopt, {}), manifest_order_key(s, std::nullopt, {}));
  EXPECT_LT(manifest_order_key(s, std::nullopt, {"GAME SERVER™"}),
            manifest_order_key(a, std::nullopt, {"GAME SERVER™"}));
  EXPECT_EQ(variant_hint("T6ServerMP"), "server");
  EXPECT_EQ(variant_hint("t6MP"), "multiplayer");
  EXPECT_EQ(variant_hint("t6zm"), "zombies");
  EXPECT_EQ(variant_hint("t6sp"), std::nullopt);
}

}  // namespace
