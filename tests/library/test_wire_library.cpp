// The library commands through the command table: pick a script, add it, list it,
// start it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "library/library_file.hpp"
#include "main/dispatch.hpp"
#include "main/works.hpp"
#include "settings/picked.hpp"
#include "support/temp_home.hpp"

namespace zelk::app {
namespace {

using namespace std::chrono_literals;

// A shell without windows. Its picker returns nothing, as if the user had cancelled, so the test
// has to record a picked path by itself.
class NoWindows final : public AppHandle {
 public:
  bool emit(std::string_view, std::string_view, const Json&) override { return true; }
  bool show_window(std::string_view) override { return false; }
  std::optional<std::string> pick_file(const std::string&, const FileFilter&) override { return std::nullopt; }
};

// Turns the answer callback into a plain return value by blocking on a future. The wait has no
// time limit, so the name must be one that the table knows.
Answer invoke(const Works& works, const std::string& name, Json args) {
  std::promise<Answer> done;
  auto answer = done.get_future();
  Call call{name, std::move(args), [&done](Answer a) { done.set_value(std::move(a)); }};
  EXPECT_TRUE(dispatch_command(std::move(call), works));
  return answer.get();
}

TEST(WireLibrary, PickAddListStart) {
  testing::TempHome home;
  NoWindows app;
  static Works works = make_works(app);
  std::filesystem::path folder = home.root() / "Jeux" / "Mon jeu";
  std::filesystem::path exe = folder / "jeu.sh";
  testing::write_file(exe, "#!/bin/sh\npwd > ici.txt\n");
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);

  // The path exists and can be run, yet it is refused because it was not recorded as picked. The
  // refusal comes before any write, so no library file appears.
  Answer a = invoke(works, "add_game", Json{{"name", "Mon jeu"}, {"exe", exe.string()}, {"cover", nullptr}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.body, "fichier non choisi dans la fenêtre de sélection");
  EXPECT_FALSE(std::filesystem::exists(library::library_path(home.data_folder())));

  // With the pick recorded, the same request passes. It also gives "app" as null where the first
  // left it out; both forms are accepted.
  settings::record_picked_path(exe.string());
  a = invoke(works, "add_game", Json{{"name", "Mon jeu"}, {"exe", exe.string()}, {"cover", nullptr}, {"app", nullptr}});
  ASSERT_TRUE(a.ok) << a.body;
  // A good answer is JSON text, so the id made from "Mon jeu" arrives in quotes, while the error
  // above is bare text.
  EXPECT_EQ(a.body, "\"mon-jeu\"");

  a = invoke(works, "library", Json::object());
  ASSERT_TRUE(a.ok) << a.body;
  Json list = ZELK_MUST(parse_json(a.body));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], "mon-jeu");
  EXPECT_EQ(list[0]["found"], true);
  EXPECT_EQ(list[0]["seconds"], 0);
  EXPECT_EQ(list[0]["last"], 0);

  a = invoke(works, "start_game", Json{{"id", "mon-jeu"}});
  ASSERT_TRUE(a.ok) << a.body;
  EXPECT_EQ(a.body, "null");
  // The start is answered without waiting for the script, so its output is polled for up to about
  // five seconds.
  for (int i = 0; i < 500 && testing::read_file(folder / "ici.txt").empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(testing::read_file(folder / "ici.txt"), folder.string() + "\n");
  EXPECT_GT(library::load_library(home.data_folder())[0].last, 0u);

  a = invoke(works, "remove_game", Json{{"id", "mon-jeu"}});
  ASSERT_TRUE(a.ok) << a.body;
  EXPECT_EQ(a.body, "null");
  // The game is gone and the path was never picked. The answer speaks of the pick, so that check
  // comes before the look for the id.
  a = invoke(works, "set_game_cover", Json{{"id", "mon-jeu"}, {"cover", "/nowhere.png"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.body, "fichier non choisi dans la fenêtre de sélection");
}

// The page learns that the library could not be read, and where its copy will
// be, from a command of its own; the "library" reply keeps its shape.
TEST(WireLibrary, LibraryStateTellsADamagedLibrary) {
  testing::TempHome home;
  NoWindows app;
  static Works works = make_works(app);
  Answer a = invoke(works, "library_state", Json::object());
  ASSERT_TRUE(a.ok) << a.body;
  EXPECT_EQ(a.body, R"({"library":null,"playtime":null})");

  // JSON cut off in the middle, as a damaged file. Listing then answers with an empty list and no
  // error, which is why the page needs the other command to tell damaged from empty.
  testing::write_file(library::library_path(home.data_folder()), "{\"games\":[{\"id\":");
  EXPECT_EQ(invoke(works, "library", Json::object()).body, "[]");
  a = invoke(works, "library_state", Json::object());
  ASSERT_TRUE(a.ok) << a.body;
  const std::string folder = library::library_folder(home.data_folder()).string();
  // Compared as exact text, key order included. "moved" is still false after the listing above, so
  // reading alone does not move the damaged file. The folder goes in unescaped, which fits paths
  // without quotes or backslashes.
  EXPECT_EQ(a.body, R"({"library":{"file":")" + folder + R"(/library.json","copy":")" + folder +
                        R"(/library.damaged.json","moved":false},"playtime":null})");
}

}  // namespace
}  // namespace zelk::app
