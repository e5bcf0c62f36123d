// Hostile answers from "Steam" and hostile files around an executable: each gives
// the usual French text, an empty list or no candidate, never a hang or a crash.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "platform/pe_version.hpp"
#include "steam/identify.hpp"
#include "steam/schema.hpp"
#include "steam/store_search.hpp"
#include "steam_server_config.hpp"
#include "support/temp_home.hpp"

namespace zelk::steam {
namespace {

namespace fs = std::filesystem;
using testing::Received;
using testing::Reply;
using testing::ScriptedServer;

// Built from the source folder given at compile time, so the tests can run from any working
// directory.
const fs::path fixtures = fs::path(ZELK_SOURCE_DIR) / "tests/fixtures";

// A JSON object of `count` distinct keys.
std::string many_keys(std::size_t count, std::string_view tail = "") {
  // With a count of 2 and no tail this gives {"k0":0,"k1":0,"end":0}. Every generated member ends
  // with a comma, so a tail must hold at least one member and no comma at its end. A reader that
  // compares each new key with all earlier ones would need about 1.8e11 comparisons for 600000
  // keys, which shows as a hang.
  std::string out = "{";
  for (std::size_t i = 0; i < count; ++i) out += "\"k" + std::to_string(i) + "\":0,";
  out += tail.empty() ? std::string("\"end\":0") : std::string(tail);
  return out + "}";
}

// Turns success into a text that matches none of the wanted errors, so an unexpected success fails
// the comparison and error() is not called on it.
template <typename T>
std::string error_of(const Result<T>& r) {
  return r ? std::string("(success)") : r.error();
}

// exact compares the whole error; prefix leaves out the parser's own detail after the French
// words; empty wants a success without elements and ignores text.
struct Want {
  enum Kind { exact, prefix, empty } kind;
  std::string text;
};

TEST(HostileAnswers, GiveTheFrenchTextsOrEmptyLists) {
  testing::TempHome home;  // no Steam folder: the schema has no local fallback
  const std::string unreadable = "réponse de Steam illisible : ";
  // The fixture is sent as it lies on disk, so the Content-Encoding header is what makes the
  // client unpack it. The limit has to hold for the unpacked 9 MiB, since the compressed body is
  // far below it.
  Reply gzip_bomb = Reply::bytes(testing::read_file(fixtures / "http/spaces-9mib.gz"), "application/json");
  gzip_bomb.headers.emplace_back("Content-Encoding", "gzip");
  std::string utf16 = "\xFF\xFE";
  // Little-endian UTF-16 puts a zero byte after each ASCII character, so { becomes 7B 00, behind
  // the mark FF FE.
  for (char c : std::string(R"({"items":[]})")) utf16 += std::string{c, '\0'};
  // Each reply goes to both the schema and the store search, so the JSON bodies that should read
  // as empty carry response and items together. The first body is 8388609 bytes, one above the
  // limit. 1e400 is beyond the range of a double, about 1.8e308. Wrong members and elements are
  // passed over and leave an empty list, while text that is no JSON is an error.
  struct Case {
    const char* name;
    Reply reply;
    Want want;
  } cases[] = {
      {"one byte over 8 MiB",
       Reply::bytes(std::string((8u << 20) + 1, ' ')),
       {Want::exact, "the response body is larger than request limit: 8388608"}},
      {"compressed to 9 KiB, 9 MiB unpacked",
       gzip_bomb,
       {Want::exact, "the response body is larger than request limit: 8388608"}},
      {"nested 100000 deep", Reply::json(std::string(100000, '[')), {Want::prefix, unreadable}},
      {"Latin-1 text",
       Reply::json("{\"items\":[{\"type\":\"app\",\"name\":\"caf\xE9\",\"id\":1}]}"),
       {Want::prefix, unreadable}},
      {"UTF-16 with a byte-order mark", Reply::json(utf16), {Want::prefix, unreadable}},
      {"HTML page",
       Reply::bytes("<!DOCTYPE html><html><body>Access Denied</body></html>", "text/html"),
       {Want::prefix, unreadable}},
      {"HTML error page",
       Reply::bytes("<html>Bad gateway</html>", "text/html", 502),
       {Want::exact, "Steam injoignable : http status: 502"}},
      {"empty body", Reply::bytes(""), {Want::prefix, unreadable}},
      {"JSON then HTML", Reply::json(R"({"items":[]}<html>)"), {Want::prefix, unreadable}},
      {"number out of range",
       Reply::json(R"({"items":[{"type":"app","name":"x","id":1e400}]})"),
       {Want::prefix, unreadable}},
      {"members of the wrong types", Reply::json(R"({"response":"x","items":"x"})"), {Want::empty, ""}},
      {"lists that are objects",
       Reply::json(R"({"response":{"achievements":{"0":{}}},"items":{"0":{}}})"),
       {Want::empty, ""}},
      {"elements of the wrong types",
       Reply::json(R"({"response":{"achievements":[{"internal_key":"1","localized_name":5},[],null]},)"
                   R"("items":[{"type":"app","id":"1","name":"x"},{"type":"app","id":2,"name":5},[7],"app"]})"),
       {Want::empty, ""}},
      {"600000 keys in one object", Reply::json(many_keys(600000)), {Want::empty, ""}},
  };
  ScriptedServer server;
  // The handler holds this pointer by reference and reads it at each request. It must be set
  // before the two calls of a case, and is still null until then.
  const Reply* current = nullptr;
  server.otherwise([&](const Received&) { return *current; });
  const SteamConfig config = config_for(server, std::chrono::milliseconds(15000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c.reply;
    auto defs = fetch_steam_achievements(440, "french", config);
    auto items = steam_store_search("Portal", config);
    switch (c.want.kind) {
      case Want::exact:
        EXPECT_EQ(error_of(defs), c.want.text);
        EXPECT_EQ(error_of(items), c.want.text);
        break;
      case Want::prefix:
        // The result is tested first because error() may only be read on a failure.
        EXPECT_TRUE(!defs && defs.error().starts_with(c.want.text)) << error_of(defs);
        EXPECT_TRUE(!items && items.error().starts_with(c.want.text)) << error_of(items);
        break;
      case Want::empty:
        // ASSERT guards the dereferences below; a failure here ends the whole test, so the later
        // cases do not run.
        ASSERT_TRUE(defs) << defs.error();
        ASSERT_TRUE(items) << items.error();
        EXPECT_TRUE(defs->empty());
        EXPECT_TRUE(items->empty());
        break;
    }
  }
}

// Opening a FIFO for reading blocks until someone opens it for writing, and no one does here. Code
// that opens it like a plain file would hang. Mode 0600 lets the owner read it, so a refusal
// cannot come from the permissions.
void make_fifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// The target is the bare file name, which is resolved from the link's own folder and so leads back
// to the link. Following it fails with an error instead of finding a file.
void link_to_itself(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::create_symlink(path.filename(), path);
}

const fs::path game = "Jeux/ab";
// Two folders above this one is Lib/steamapps, where the cases below plant the manifest.
const fs::path library_game = "Lib/steamapps/common/ab";

TEST(HostileFiles, AroundAnExecutableGiveNoCandidate) {
  // "Jeux" ends the climb and "ab", "x1" are too short to be names: a candidate can
  // only come from the file planted beside the executable, and the store is
  // unreachable, so one would show as an error.
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, testing::TempHome& home)> plant;
    fs::path plant_in = game;
    // Defaults to the folder where the file is planted, which works because plant_in is declared
    // before it. Only the cases that need another place name both.
    fs::path exe_folder = plant_in;
  } cases[] = {
      {"GOG info file that is a FIFO", [](const fs::path& f, auto&) { make_fifo(f / "goggame-1.info"); }},
      {"GOG info file linking to itself", [](const fs::path& f, auto&) { link_to_itself(f / "goggame-1.info"); }},
      {"GOG info file linking nowhere",
       [](const fs::path& f, auto&) { fs::create_symlink("gone", f / "goggame-1.info"); }},
      {"GOG info file that is a folder",
       [](const fs::path& f, auto&) { fs::create_directories(f / "goggame-1.info/x"); }},
      {"GOG info file over the size cap",
       [](const fs::path& f, auto&) {
         // Leading spaces are legal JSON, so without the cap this would parse and give Huge Name
         // as a candidate.
         testing::write_file(f / "goggame-1.info",
                             std::string(5u << 20, ' ') + R"({"gameId":1,"rootGameId":1,"name":"Huge Name"})");
       }},
      {"GOG info file of 300000 keys",
       [](const fs::path& f, auto&) {
         // Holds no name, so no candidate is expected even if the file is read in full: the point
         // is that reading ends in reasonable time.
         testing::write_file(f / "goggame-1.info", many_keys(300000, R"("gameId":1,"rootGameId":1)"));
       }},
      {"GOG info file nested deep",
       [](const fs::path& f, auto&) { testing::write_file(f / "goggame-1.info", std::string(100000, '[')); }},
      {"GOG info file not UTF-8",
       [](const fs::path& f, auto&) {
         // E9 is é in Latin-1, but followed by a space it is not valid UTF-8.
         testing::write_file(f / "goggame-1.info", "{\"gameId\":1,\"rootGameId\":1,\"name\":\"Caf\xE9 Racer\"}");
       }},
      {"GOG name of the wrong type",
       [](const fs::path& f, auto&) {
         testing::write_file(f / "goggame-1.info", R"({"gameId":1,"rootGameId":1,"name":["Not","A","Name"]})");
       }},
      {"Epic manifests folder linking to itself",
       [](const fs::path&, testing::TempHome& h) {
         link_to_itself(h.root() / "PD/Epic/EpicGamesLauncher/Data/Manifests");
       }},
      {"Epic manifest that is a FIFO",
       [](const fs::path&, testing::TempHome& h) {
         make_fifo(h.root() / "PD/Epic/EpicGamesLauncher/Data/Manifests/a.item");
       }},
      {"Epic manifest of 300000 keys",
       [](const fs::path& f, testing::TempHome& h) {
         // dump() quotes and escapes the path. The location is the game's real folder, so the
         // manifest cannot be dismissed as another game's.
         testing::write_file(h.root() / "PD/Epic/EpicGamesLauncher/Data/Manifests/a.item",
                             many_keys(300000, "\"InstallLocation\":" + Json(f.string()).dump()));
       }},
      {"Epic install location of the wrong type",
       [](const fs::path&, testing::TempHome& h) {
         testing::write_file(h.root() / "PD/Epic/EpicGamesLauncher/Data/Manifests/a.item",
                             R"({"InstallLocation":["/"],"DisplayName":"Wrong Type"})");
       }},
      {"Unity data folder linking to itself", [](const fs::path& f, auto&) { link_to_itself(f / "x1_Data"); }},
      {"Unity app.info that is a FIFO", [](const fs::path& f, auto&) { make_fifo(f / "x1_Data/app.info"); }},
      {"Unity app.info over the size cap",
       [](const fs::path& f, auto&) {
         // The first line is the maker and the second the name. Both stand before the filler, so
         // reading just the start of the file would yield a candidate.
         testing::write_file(f / "x1_Data/app.info", "Maker\nHuge Unity Name\n" + std::string(2u << 20, 'x'));
       }},
      {"Unity app.info not UTF-8",
       [](const fs::path& f, auto&) { testing::write_file(f / "x1_Data/app.info", "Maker\nCaf\xE9 Racer\n"); }},
      {"steam_appid.txt that is a FIFO", [](const fs::path& f, auto&) { make_fifo(f / "steam_appid.txt"); }},
      {"steam_appid.txt linking to itself", [](const fs::path& f, auto&) { link_to_itself(f / "steam_appid.txt"); }},
      {"steam_appid.txt that is a folder",
       [](const fs::path& f, auto&) { fs::create_directories(f / "steam_appid.txt"); }},
      {"steam_appid.txt over the size cap",
       [](const fs::path& f, auto&) {
         // With the spaces trimmed this would be app 220, so the size alone has to rule it out.
         testing::write_file(f / "steam_appid.txt", "220" + std::string(2u << 20, ' '));
       }},
      {"steam_appid.txt not UTF-8",
       [](const fs::path& f, auto&) { testing::write_file(f / "steam_appid.txt", "220\xFF"); }},
      {"executable that is a FIFO", [](const fs::path& f, auto&) { make_fifo(f / "x1.exe"); }},
      {"executable linking to itself", [](const fs::path& f, auto&) { link_to_itself(f / "x1.exe"); }},
      {"executable that is a folder", [](const fs::path& f, auto&) { fs::create_directories(f / "x1.exe"); }},
      {"executable reached through a folder that links to itself",
       [](const fs::path& f, auto&) {
         testing::write_file(f / "x1.exe", "MZ");
         // The link points at its own folder, so zz/zz/zz leads back to the same place and the
         // executable does exist there. A climb by path meets zz six times, and that too is too
         // short for a name.
         fs::create_symlink(".", f / "zz");
       },
       game, game / "zz/zz/zz/zz/zz/zz"},
      {"Steam manifest that is a FIFO",
       [](const fs::path& f, auto&) { make_fifo(f.parent_path().parent_path() / "appmanifest_1.acf"); }, library_game,
       library_game},
      {"Steam manifest linking to itself",
       [](const fs::path& f, auto&) { link_to_itself(f.parent_path().parent_path() / "appmanifest_1.acf"); },
       library_game, library_game},
      {"Steam manifest over the size cap",
       [](const fs::path& f, auto&) {
         // The manifest is complete and its installdir matches the folder ab; only the 17 MiB of
         // spaces after it make it unacceptable.
         testing::write_file(
             f.parent_path().parent_path() / "appmanifest_1.acf",
             "\"AppState\"\n{\n\t\"appid\"\t\"1\"\n\t\"name\"\t\"Huge\"\n\t\"installdir\"\t\"ab\"\n}\n" +
                 std::string(17u << 20, ' '));
       },
       library_game, library_game},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for each case keeps one planted file from affecting the next.
    testing::TempHome home;
    // Leads the search for Epic manifests to PD, where some cases plant theirs, and away from the
    // machine's own.
    home.set_env("ProgramData", (home.root() / "PD").string());
    // Both folders must exist before planting, since create_symlink and the like do not create
    // parents.
    fs::create_directories(home.root() / game);
    fs::create_directories(home.root() / library_game);
    c.plant(home.root() / c.plant_in, home);
    // Most cases create no such file, so the calls below also have to cope with an executable that
    // is missing.
    const fs::path exe = home.root() / c.exe_folder / "x1.exe";
    EXPECT_EQ(name_candidates(exe, platform::version_names(exe)), std::vector<std::string>{});
    EXPECT_EQ(steam_appid_near(exe), std::nullopt);
    // Success with no value means that nothing was found and nothing was asked of the store.
    auto got = identify_game(exe, unreachable_config());
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, std::nullopt);
  }
}

}  // namespace
}  // namespace zelk::steam
