// The library commands against real files: checks in their order, their French
// texts, and what stays on disk after each failure.
#include <gtest/gtest.h>

#include "library/commands.hpp"
#include "library/covers.hpp"
#include "library/library_file.hpp"
#include "library/view.hpp"
#include "settings/picked.hpp"
#include "support/temp_home.hpp"

namespace zelk::library {
namespace {

using testing::TempHome;

// Pins time so that records can be compared whole. Any game added through this clock carries added
// 1700000000, and with no state inside, one instance can be shared by the threads of the
// concurrency test.
class FixedClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point monotonic() override { return {}; }
  std::uint64_t unix_seconds() override { return 1700000000; }
  std::int64_t local_day() override { return 0; }
};

// A picked file with some bytes in it.
// The first bytes of a PNG and of a WebP: a picked cover must be a picture.
const std::string png_bytes = std::string("\x89PNG\r\n\x1a\n", 8) + "img";
// The length is given because the literal holds NUL bytes: built from the bare pointer, the string
// would end after RIFF and the \x04. The count is 4 for RIFF, 4 for the size field, 4 for WEBP and
// 4 for the chunk name, so 16.
const std::string webp_bytes = std::string("RIFF\x04\0\0\0WEBPVP8 ", 16);

// Stands in for the user choosing a file in the selection window: the commands refuse a path that
// was not recorded this way. The default byte "x" is no picture, so a cover made with it passes
// the extension check and no content check. The path comes back as text because the commands take
// strings.
std::string picked(const fs::path& path, const std::string& bytes = "x") {
  testing::write_file(path, bytes);
  settings::record_picked_path(path.string());
  return path.string();
}

// The commands take no data folder; they find it through the environment, which the TempHome
// member points at a temporary place. That is why what add_game writes can be read back from
// data(). GoogleTest builds a new fixture for each test, so no library or cover carries over from
// one test to the next.
class Commands : public ::testing::Test {
 protected:
  fs::path data() const { return home.data_folder(); }
  fs::path lib() const { return library_folder(data()); }
  TempHome home;
  FixedClock clock;
  // Left as constructed: games can be added through it with no Steam callback set by the test.
  SteamHooks no_steam;
};

// Refusals of add_game. Where a case breaks two rules at once, its expected text tells which check
// comes first.
TEST_F(Commands, AddGameChecksInOrderAndWritesNothingOnFailure) {
  std::string exe = picked(home.root() / "games" / "run.sh");
  std::string png = picked(home.root() / "c.png");
  std::string bmp = picked(home.root() / "c.bmp");
  fs::path not_picked = home.root() / "other.sh";
  // The file is really there, so the refusal can come only from the missing pick and not from a
  // missing program.
  testing::write_file(not_picked, "x");
  fs::create_directories(home.root() / "dir");
  // A picked folder exists on disk but is no program file, so it must get the same answer as a
  // missing one.
  settings::record_picked_path((home.root() / "dir").string());
  // Picked but never created: the pick check lets it through, and the existence check has to catch
  // it.
  settings::record_picked_path((home.root() / "gone.sh").string());

  struct Case {
    AddGameArgs args;
    const char* text;
  };
  // The second case has a blank name and an unpicked program, and the pick error wins. The fourth
  // name is a space, a tab and an ideographic space (U+3000), so blank covers more than ASCII. The
  // fifth pairs a missing program with a png whose byte is no picture: the program is reported, so
  // the cover's content is not judged before it.
  const Case cases[] = {
      {{"Doom", not_picked.string(), std::nullopt, std::nullopt}, "fichier non choisi dans la fenêtre de sélection"},
      {{" ", not_picked.string(), std::nullopt, std::nullopt}, "fichier non choisi dans la fenêtre de sélection"},
      {{"Doom", exe, (home.root() / "x.png").string(), std::nullopt},
       "fichier non choisi dans la fenêtre de sélection"},
      {{" \t\u3000", exe, png, 1}, "il faut un nom"},
      {{"Doom", (home.root() / "gone.sh").string(), png, std::nullopt}, "programme introuvable"},
      {{"Doom", (home.root() / "dir").string(), std::nullopt, std::nullopt}, "programme introuvable"},
      {{"Doom", exe, bmp, std::nullopt}, "image attendue (png, jpg, webp ou gif)"},
  };
  // The cases share one home, so anything written by an early case would still be there and fail
  // the folder check of that case and the later ones.
  for (const Case& c : cases) {
    auto r = add_game(c.args, no_steam, clock);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.text);
    // Even the library folder must not appear: the checks end before anything is created.
    EXPECT_FALSE(fs::exists(lib())) << c.text;
  }
}

TEST_F(Commands, AddGameWithoutDataFolder) {
  std::string exe = picked(home.root() / "run.sh");
  // All three variables have to go, since any one of them could still lead to a data folder. The
  // program is picked before this, while the home is still in place.
  home.set_env("LOCALAPPDATA", std::nullopt);
  home.set_env("XDG_DATA_HOME", std::nullopt);
  home.set_env("HOME", std::nullopt);
  auto r = add_game({"Doom", exe, std::nullopt, std::nullopt}, no_steam, clock);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "LOCALAPPDATA, XDG_DATA_HOME and HOME are not set");
}

// Follows a full add: the name is trimmed, the id is made from it, and the cover is copied under
// that id with a lower-case extension, so Cover.PNG becomes portal.png.
TEST_F(Commands, AddGameAppendsTheRecordWithCover) {
  std::string exe = picked(home.root() / "games" / "run.sh");
  std::string png = picked(home.root() / "Cover.PNG", png_bytes);
  // A leftover cover under the id the new game will get. Importing portal.png must remove it, or
  // two files would claim the same game.
  testing::write_file(covers_folder(data()) / "portal.gif", "stale");
  auto id = add_game({"  Portal  ", exe, png, std::nullopt}, no_steam, clock);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, "portal");
  // The same name again takes the next free id, portal-2. An empty cover string counts as no
  // cover, just like nullopt, and the record keeps an empty cover field.
  auto again = add_game({"Portal", exe, "", std::nullopt}, no_steam, clock);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, "portal-2");
  auto games = load_library(data());
  ASSERT_EQ(games.size(), 2u);
  // Whole records are compared, so this also fixes that the exe path is stored as picked, added
  // comes from the clock and last starts at 0.
  EXPECT_EQ(games[0], (Game{"portal", "Portal", exe, "portal.png", 1700000000, 0}));
  EXPECT_EQ(games[1], (Game{"portal-2", "Portal", exe, "", 1700000000, 0}));
  EXPECT_EQ(testing::read_file(covers_folder(data()) / "portal.png"), png_bytes);
  EXPECT_FALSE(fs::exists(covers_folder(data()) / "portal.gif"));
}

// The hooks log into one list, so their order is tested along with their arguments: first the list
// is chosen for the new id, then the Steam thread is woken.
TEST_F(Commands, AddGameAttachesTheAppAndWakesTheSync) {
  std::string exe = picked(home.root() / "run.sh");
  std::vector<std::string> calls;
  SteamHooks steam;
  steam.choose_achievement_list = [&](const fs::path& d, const std::string& id, std::uint32_t app) -> Status {
    EXPECT_EQ(d, data());
    // The game is saved before its list is chosen.
    EXPECT_EQ(load_library(d).size(), 1u);
    calls.push_back("choose " + id + " " + std::to_string(app));
    return {};
  };
  steam.wake_steam_thread = [&] { calls.push_back("wake"); };
  ASSERT_TRUE(add_game({"Doom", exe, std::nullopt, 2280}, steam, clock));
  // Without an app number there is no list to choose, but the thread is woken all the same, hence
  // the lone second "wake". The choose hook would also fail here, as it expects one saved game and
  // there are now two.
  ASSERT_TRUE(add_game({"Doom", exe, std::nullopt, std::nullopt}, steam, clock));
  EXPECT_EQ(calls, (std::vector<std::string>{"choose doom 2280", "wake", "wake"}));
}

// The game is saved before the attach, and a failed attach does not undo it. A caller that gets
// this error must therefore not assume that nothing was added: trying again would make a second
// record.
TEST_F(Commands, AddGameKeepsTheGameWhenTheAttachFails) {
  std::string exe = picked(home.root() / "run.sh");
  bool woken = false;
  SteamHooks steam;
  steam.choose_achievement_list = [](const fs::path&, const std::string&, std::uint32_t) -> Status {
    return fail("le choix n'a pas pu être enregistré");
  };
  steam.wake_steam_thread = [&] { woken = true; };
  auto r = add_game({"Doom", exe, std::nullopt, 10}, steam, clock);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "le choix n'a pas pu être enregistré");
  EXPECT_FALSE(woken);
  EXPECT_EQ(load_library(data()).size(), 1u);
}

// Eight adds of one name race for the same id. Reading the library, choosing the id and saving
// must be one step under a lock: two threads that read the same list would both take "portal", or
// one save would wipe out the other.
TEST_F(Commands, ConcurrentAddsGetDistinctIds) {
  std::string exe = picked(home.root() / "run.sh");
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] { EXPECT_TRUE(add_game({"Portal", exe, std::nullopt, std::nullopt}, no_steam, clock)); });
  }
  // The threads use the fixture and exe by reference, so they must end before the test goes on to
  // read the result or returns.
  for (auto& t : threads) t.join();
  auto games = load_library(data());
  // The two counts catch different losses: 8 records means no save overwrote another, and 8
  // distinct ids means no two threads chose the same one.
  ASSERT_EQ(games.size(), 8u);
  std::set<std::string> ids;
  for (const Game& g : games) ids.insert(g.id);
  EXPECT_EQ(ids.size(), 8u);
}

// A hand-edited library may hold the same id twice. Here a is in the first and third records, and
// one call must remove both while leaving b alone.
TEST_F(Commands, RemoveGameRemovesEveryRecordAndTidiesAfterTheSave) {
  ASSERT_TRUE(save_library(data(), {Game{"a", "A", "", "a.png", 0, 0}, Game{"b", "B", "", "b.png", 0, 0},
                                    Game{"a", "A2", "", "a.jpg", 0, 0}}));
  testing::write_file(covers_folder(data()) / "a.png", "1");
  testing::write_file(covers_folder(data()) / "a.jpg", "2");
  testing::write_file(covers_folder(data()) / "b.png", "3");
  std::vector<std::string> removed;
  // Records the ids handed over, so the test can tell one call for the id from one call per
  // record.
  auto hook = [&](const fs::path&, const std::string& id) { removed.push_back(id); };
  ASSERT_TRUE(remove_game("a", hook));
  auto games = load_library(data());
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].id, "b");
  EXPECT_FALSE(fs::exists(covers_folder(data()) / "a.png"));
  // The cover of the first matching record is deleted; the one named by the later duplicate stays
  // on disk.
  EXPECT_TRUE(fs::exists(covers_folder(data()) / "a.jpg"));
  EXPECT_EQ(removed, std::vector<std::string>{"a"});

  // Ids are matched by case, so "A" is unknown here. Removing an unknown id succeeds, but the hook
  // does not run and no cover is touched.
  ASSERT_TRUE(remove_game("A", hook));
  EXPECT_EQ(removed.size(), 1u);
  EXPECT_TRUE(fs::exists(covers_folder(data()) / "b.png"));
}

// The library file can be edited by hand, so its ids and cover names are not to be used as paths
// unchecked. The records still go, or the user could not get rid of such an entry, while files
// outside the covers folder stay.
TEST_F(Commands, RemoveGameNeverReachesOutsideTheDataFolder) {
  testing::write_file(lib() / "secret.png", "keep");
  testing::write_file(home.root() / "outside.png", "keep");
  // One cover name climbs one level to secret.png, the other climbs three towards outside.png;
  // both targets exist, so a delete that followed either name would be seen.
  ASSERT_TRUE(save_library(
      data(), {Game{"../x", "X", "", "../secret.png", 0, 0}, Game{"y", "Y", "", "../../../outside.png", 0, 0}}));
  bool hooked = false;
  auto hook = [&](const fs::path&, const std::string&) { hooked = true; };
  ASSERT_TRUE(remove_game("../x", hook));
  ASSERT_TRUE(remove_game("y", hook));
  EXPECT_TRUE(load_library(data()).empty());
  EXPECT_TRUE(fs::exists(lib() / "secret.png"));
  EXPECT_TRUE(fs::exists(home.root() / "outside.png"));
  // The hook names files by id: only the well-formed id reached it.
  EXPECT_TRUE(hooked);
}

// A failed change must leave the cover in place: if it were deleted first, the game would still be
// in the library with its picture gone.
TEST_F(Commands, RemoveGameSaveFailureTouchesNothingElse) {
  ASSERT_TRUE(save_library(data(), {Game{"a", "A", "", "a.png", 0, 0}}));
  testing::write_file(covers_folder(data()) / "a.png", "1");
  // The library file made into an unreadable thing: the change is refused.
  fs::remove(library_path(data()));
  // A folder at the path of the library file exists but cannot be read as a file, which differs
  // from damaged JSON: it is refused, not set aside.
  fs::create_directories(library_path(data()));
  auto r = remove_game("a");
  ASSERT_FALSE(r);
  // Only the start is compared, because the rest is the system's own wording.
  EXPECT_TRUE(r.error().starts_with("bibliothèque illisible : ")) << r.error();
  EXPECT_TRUE(fs::exists(covers_folder(data()) / "a.png"));
}

// With two records under one id, the first gets the new cover and the second keeps its empty one.
// The extension of n.WebP is lowered, giving a.webp, and the old a.jpg goes, so one cover file is
// left for the id.
TEST_F(Commands, SetGameCover) {
  ASSERT_TRUE(save_library(data(), {Game{"a", "A", "", "a.jpg", 0, 0}, Game{"a", "A2", "", "", 0, 0}}));
  testing::write_file(covers_folder(data()) / "a.jpg", "old");
  std::string webp = picked(home.root() / "n.WebP", webp_bytes);
  ASSERT_TRUE(set_game_cover("a", webp));
  auto games = load_library(data());
  EXPECT_EQ(games[0].cover, "a.webp");
  EXPECT_EQ(games[1].cover, "");
  EXPECT_EQ(testing::read_file(covers_folder(data()) / "a.webp"), webp_bytes);
  EXPECT_FALSE(fs::exists(covers_folder(data()) / "a.jpg"));
}

TEST_F(Commands, SetGameCoverFailures) {
  // Its single byte is no picture. The two refusals below that use it name the game or the id
  // instead, so both are decided before the content is looked at.
  std::string png = picked(home.root() / "n.png");
  std::string txt = picked(home.root() / "n.txt");
  ASSERT_TRUE(save_library(data(), {Game{"a", "A", "", "", 0, 0}, Game{"../x", "X", "", "", 0, 0}}));

  auto r = set_game_cover("a", (home.root() / "elsewhere.png").string());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "fichier non choisi dans la fenêtre de sélection");

  // The pick is valid, so this reaches the lookup of the game. An unknown id must fail before the
  // covers folder is made.
  r = set_game_cover("b", png);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "jeu inconnu");
  EXPECT_FALSE(fs::exists(covers_folder(data())));

  r = set_game_cover("a", txt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "image attendue (png, jpg, webp ou gif)");

  // The library really holds this id, so the call gets past the unknown-game check and the id
  // check itself must refuse it. Otherwise the copy would be named ../x.png and land beside the
  // covers folder, which the next check looks for.
  r = set_game_cover("../x", png);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "identifiant de jeu invalide");
  EXPECT_FALSE(fs::exists(lib() / "x.png"));
  EXPECT_EQ(load_library(data())[0].cover, "");
}

TEST_F(Commands, SetGameCoverNotPickedDoesNotReadTheLibrary) {
  // Text that is no JSON leaves a trace when a command loads it for a change: the file is moved.
  // Its staying in place shows that the pick check comes first.
  testing::write_file(library_path(data()), "damaged");
  auto r = set_game_cover("a", (home.root() / "elsewhere.png").string());
  ASSERT_FALSE(r);
  // A read would have set the damaged file aside.
  EXPECT_EQ(testing::read_file(library_path(data())), "damaged");
}

// Three games cover the cases: a has a real program and cover, b names files that do not exist,
// and c has empty fields. The exact JSON also fixes the order of the keys.
TEST_F(Commands, LibraryView) {
  std::string exe = picked(home.root() / "run.sh");
  ASSERT_TRUE(save_library(data(), {Game{"a", "A", exe, "a.gif", 1, 2}, Game{"b", "B", "/nope/b.sh", "b.png", 3, 0},
                                    Game{"c", "C", "", "", 0, 0}}));
  testing::write_file(covers_folder(data()) / "a.gif", "abc");
  const auto stamp = files::plain_file_stamp(covers_folder(data()) / "a.gif");
  ASSERT_TRUE(stamp);
  // The version in a cover's address is size, modification time in nanoseconds and inode, joined
  // by hyphens. The cover holds "abc", so it starts with 3-.
  const std::string key = "3-" + std::to_string(stamp->mtime_ns) + "-" + std::to_string(stamp->inode);
  ViewSources sources;
  int copies = 0;
  // This hook makes a lookup function. It must run once per view, with the returned function then
  // asked for each game, so the play times are fetched once and not once per game; copies counts
  // that.
  sources.play_seconds = [&](const fs::path&) {
    ++copies;
    return std::function<std::uint64_t(const Game&)>([](const Game& g) { return g.id == "a" ? 3600u : 0u; });
  };
  sources.achievement_progress = [](const fs::path&,
                                    const std::string& id) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    // A pair becomes the array [3,40] in the JSON, and nullopt becomes null, so no progress known
    // differs from zero unlocked.
    if (id == "a") return std::pair<std::uint64_t, std::uint64_t>{3, 40};
    return std::nullopt;
  };
  Json view = library_view_json(library_view(data(), sources));
  EXPECT_EQ(copies, 1);
  // The exe path is pasted in without JSON escaping, so the temporary folder's path must hold no
  // quote or backslash. Game b keeps its cover name although the file is missing; only its
  // cover_url is null.
  EXPECT_EQ(
      write_json(view),
      R"([{"id":"a","name":"A","exe":")" + exe +
          R"(","cover":"a.gif","added":1,"last":2,"cover_url":"/covers/a.gif?v=)" + key +
          R"(","found":true,"achievements":[3,40],"seconds":3600},)"
          R"({"id":"b","name":"B","exe":"/nope/b.sh","cover":"b.png","added":3,"last":0,"cover_url":null,"found":false,"achievements":null,"seconds":0},)"
          R"({"id":"c","name":"C","exe":"","cover":"","added":0,"last":0,"cover_url":null,"found":false,"achievements":null,"seconds":0}])");
}

TEST_F(Commands, LibraryViewOfAHostileFile) {
  testing::write_file(lib() / "secret.png", "s");
  testing::write_file(
      library_path(data()),
      R"({"games":[{"id":"../x","cover":"../secret.png"},{"id":"a/../../b","cover":"..\\secret.png"}]})");
  std::vector<std::string> asked;
  ViewSources sources;
  sources.achievement_progress = [&](const fs::path&,
                                     const std::string& id) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    asked.push_back(id);
    return std::nullopt;
  };
  auto views = library_view(data(), sources);
  ASSERT_EQ(views.size(), 2u);
  for (const GameView& v : views) EXPECT_EQ(v.cover_url, std::nullopt) << v.id;
  EXPECT_TRUE(asked.empty());
}

// The command answers with an empty array both when there is no library file and when the file is
// cut short, so the page can always draw a list.
TEST_F(Commands, LibraryCommandOnEmptyOrDamagedLibrary) {
  auto r = library_command();
  ASSERT_TRUE(r);
  EXPECT_EQ(write_json(*r), "[]");
  testing::write_file(library_path(data()), "{");
  r = library_command();
  ASSERT_TRUE(r);
  EXPECT_EQ(write_json(*r), "[]");
}

// The hooks read found and count by reference, so each step sets the answers it wants and calls
// the command again.
TEST_F(Commands, RecogniseGame) {
  std::string exe = picked(home.root() / "Doom.exe");
  RecogniseHooks hooks;
  std::optional<FoundGame> found;
  Result<std::uint64_t> count = 0u;
  std::string asked;
  hooks.identify_game = [&](const std::string&) -> Result<std::optional<FoundGame>> { return found; };
  hooks.steam_language = [] { return std::string("french"); };
  hooks.count_steam_achievements = [&](std::uint32_t app, const std::string& lang) {
    // Keeps the arguments, to show that the app number found and the language from the other hook
    // both reach the count.
    asked = std::to_string(app) + " " + lang;
    return count;
  };

  auto r = recognise_game((home.root() / "other.exe").string(), hooks);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "fichier non choisi dans la fenêtre de sélection");

  // found is still empty: an unrecognised game is a success with a JSON null, not an error.
  r = recognise_game(exe, hooks);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());

  found = FoundGame{"DOOM", 2280, false};
  count = 54u;
  r = recognise_game(exe, hooks);
  ASSERT_TRUE(r);
  EXPECT_EQ(write_json(*r), R"({"name":"DOOM","achievements":54})");
  EXPECT_EQ(asked, "2280 french");

  // A failed count fails the whole command with its own text, instead of giving the name with a
  // wrong number.
  count = fail(std::string("Steam injoignable : timeout"));
  r = recognise_game(exe, hooks);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Steam injoignable : timeout");
  // Recognising a game only looks: after all these calls no library folder exists.
  EXPECT_FALSE(fs::exists(lib()));
}

}  // namespace
}  // namespace zelk::library
