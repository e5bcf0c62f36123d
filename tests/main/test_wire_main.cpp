/*
 * Sends commands through dispatch_command as JSON text and checks the exact replies, for the
 * launcher settings and for the file dialog. make_works ties the commands to a FakeApp, which
 * takes the place of the real dialog, and invoke turns the answer callback into a plain return
 * value. Settings tests also compare the file under a temporary home, while dialog tests look at
 * what FakeApp recorded and at the list of picked paths.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "main/dispatch.hpp"
#include "settings/picked.hpp"
#include "support/temp_home.hpp"

namespace zelk::app {
namespace {

using namespace std::chrono_literals;

// A dialog that records what it was asked and gives a scripted answer.
class FakeApp final : public AppHandle {
 public:
  bool emit(std::string_view, std::string_view, const Json&) override { return true; }
  bool show_window(std::string_view) override { return true; }
  std::optional<std::string> pick_file(const std::string& title, const FileFilter& filter) override {
    // The lock covers a call arriving on another thread. Tests read the lists without it, which
    // works because invoke has waited for the answer by then.
    std::lock_guard lock(mutex);
    titles.push_back(title);
    filters.push_back(filter);
    return next;
  }
  std::mutex mutex;
  // Stays set until a test changes it, so several calls can get the same path. Empty stands for a
  // cancelled dialog.
  std::optional<std::string> next;
  std::vector<std::string> titles;
  std::vector<FileFilter> filters;
};

// The callback may run after dispatch_command has returned, so it shares ownership of the promise.
// A command has to answer exactly once, since a second set_value would throw. The args must be
// valid JSON, because the parse result is used unchecked.
Answer invoke(const Works& works, const std::string& name, const std::string& args = "{}") {
  auto p = std::make_shared<std::promise<Answer>>();
  auto f = p->get_future();
  EXPECT_TRUE(dispatch_command(Call{name, *parse_json(args), [p](Answer a) { p->set_value(std::move(a)); }}, works));
  EXPECT_EQ(f.wait_for(10s), std::future_status::ready);
  return f.get();
}

// Compared as text, so the order of the fields and the lack of spaces count too.
constexpr const char* defaults_reply =
    R"({"intro":true,"sounds":true,"notice_place":"right","notice_size":"medium","hover":true,"discord":false,"discord_app":"","theme":"zelk"})";

TEST(LauncherCommands, ReadTheDefaultsWithoutMakingTheFile) {
  testing::TempHome home;
  FakeApp app;
  Works works = make_works(app);
  auto a = invoke(works, "launcher_settings");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.body, defaults_reply);
  EXPECT_FALSE(std::filesystem::exists(home.data_folder() / "zelk-launcher.json"));
}

TEST(LauncherCommands, SaveWritesTheEightFieldsAndReadBackIsNormalised) {
  testing::TempHome home;
  // Saving does not create the data folder; without this line the command would fail.
  std::filesystem::create_directories(home.data_folder());
  FakeApp app;
  Works works = make_works(app);
  // Good and unusable values are mixed: discord is taken, "centre" falls back to "right", " 12-34
  // " keeps only its digits, "a.b" falls back to "zelk", and the four absent fields get their
  // defaults.
  auto saved = invoke(works, "set_launcher_settings",
                      R"({"settings":{"discord":true,"notice_place":"centre","discord_app":" 12-34 ","theme":"a.b"}})");
  EXPECT_TRUE(saved.ok) << saved.body;
  EXPECT_EQ(saved.body, "null");
  // The file is indented by two spaces and has no final line end, unlike the one-line reply.
  EXPECT_EQ(
      testing::read_file(home.data_folder() / "zelk-launcher.json"),
      "{\n  \"intro\": true,\n  \"sounds\": true,\n  \"notice_place\": \"right\",\n  \"notice_size\": \"medium\",\n"
      "  \"hover\": true,\n  \"discord\": true,\n  \"discord_app\": \"1234\",\n  \"theme\": \"zelk\"\n}");
  EXPECT_EQ(
      invoke(works, "launcher_settings").body,
      R"({"intro":true,"sounds":true,"notice_place":"right","notice_size":"medium","hover":true,"discord":true,"discord_app":"1234","theme":"zelk"})");
}

TEST(LauncherCommands, ABadArgumentLeavesTheFileAlone) {
  testing::TempHome home;
  auto file = home.data_folder() / "zelk-launcher.json";
  testing::write_file(file, R"({"intro":false})");
  FakeApp app;
  Works works = make_works(app);
  // A wrong type refuses the whole call, even for a single field such as hover, whereas an unknown
  // text like "centre" is merely replaced by a default. The nine-element array shows that fields
  // are not taken by position.
  for (const char* args :
       {R"({"settings":"x"})", R"({"settings":[1,2,3,4,5,6,7,8,9]})", "{}", R"({"settings":{"hover":1}})"}) {
    EXPECT_FALSE(invoke(works, "set_launcher_settings", args).ok) << args;
    EXPECT_EQ(testing::read_file(file), R"({"intro":false})") << args;
  }
}

TEST(LauncherCommands, WithoutADataFolderBothFailWithItsText) {
  testing::TempHome home;
  home.set_env("LOCALAPPDATA", std::nullopt);
  home.set_env("XDG_DATA_HOME", std::nullopt);
  home.set_env("HOME", std::nullopt);
  FakeApp app;
  Works works = make_works(app);
  EXPECT_EQ(invoke(works, "launcher_settings").body, "LOCALAPPDATA, XDG_DATA_HOME and HOME are not set");
  // An empty settings object is a valid argument, so this failure comes from the folder and not
  // from the parsing.
  EXPECT_EQ(invoke(works, "set_launcher_settings", R"({"settings":{}})").body,
            "LOCALAPPDATA, XDG_DATA_HOME and HOME are not set");
}

TEST(LauncherCommands, AFailedWriteGivesTheSystemText) {
  testing::TempHome home;  // the data folder itself does not exist yet
  FakeApp app;
  Works works = make_works(app);
  auto a = invoke(works, "set_launcher_settings", R"({"settings":{}})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.body, "No such file or directory (os error 2)");
}

TEST(PickFile, KindsTitlesAndFilters) {
  FakeApp app;
  Works works = make_works(app);
  app.next = "/jeux/a b/game.x86_64";
  // A title of blanks only counts as none and gets the default for its kind; one with any text is
  // passed on with its blanks, as titles[1] shows.
  auto a = invoke(works, "pick_file", R"({"kind":"exe","title":" \t "})");
  EXPECT_EQ(a.body, R"("/jeux/a b/game.x86_64")");
  invoke(works, "pick_file", R"({"kind":"exe","title":"  Choisis  "})");
  invoke(works, "pick_file", R"({"kind":"image"})");
  invoke(works, "pick_file", R"({"kind":"image","title":""})");
  // Stops the test here if a dialog was not opened, since the indexes below would run past the
  // end.
  ASSERT_EQ(app.titles.size(), 4u);
  EXPECT_EQ(app.titles[0], "Le programme du jeu");
  EXPECT_EQ(app.titles[1], "  Choisis  ");
  EXPECT_EQ(app.titles[2], "La couverture du jeu");
  EXPECT_EQ(app.titles[3], "La couverture du jeu");
  EXPECT_EQ(app.filters[0].name, "programmes");
  EXPECT_TRUE(app.filters[0].executables);
  EXPECT_EQ(app.filters[0].extensions.front(), "exe");
  EXPECT_EQ(app.filters[2].name, "png, jpg, webp, gif");
  // jpeg is accepted although the filter's visible name lists only jpg.
  EXPECT_EQ(app.filters[2].extensions, (std::vector<std::string>{"png", "jpg", "jpeg", "webp", "gif"}));
  EXPECT_FALSE(app.filters[2].executables);
}

TEST(PickFile, UnknownKindsOpenNoDialog) {
  FakeApp app;
  Works works = make_works(app);
  // Kinds are compared with their case, so "Exe" is as unknown as the empty text, and the reply
  // repeats the kind as it was given.
  for (const char* kind : {"Exe", "png", ""}) {
    auto a = invoke(works, "pick_file", std::string(R"({"kind":")") + kind + "\"}");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.body, std::string("type de fichier inconnu : ") + kind);
  }
  EXPECT_TRUE(app.titles.empty());
}

TEST(PickFile, AChosenPathIsRecordedAndACancelledOneIsNot) {
  FakeApp app;
  Works works = make_works(app);
  // The list lives for the process: each run of the test picks a path of its own.
  static int run = 0;
  const std::string path = "/tmp/zelk-pick-test-" + std::to_string(++run) + "/Jeu.exe";
  EXPECT_FALSE(settings::check_picked_path(path));
  app.next = std::nullopt;
  // Cancelling is a successful answer of null, and it must leave the list as it was.
  EXPECT_EQ(invoke(works, "pick_file", R"({"kind":"exe"})").body, "null");
  EXPECT_FALSE(settings::check_picked_path(path));
  app.next = path;
  // The path ends in .exe though an image was asked for: the filter guides the dialog, and its
  // answer is not checked against it.
  EXPECT_EQ(invoke(works, "pick_file", R"({"kind":"image"})").body, "\"" + path + "\"");
  EXPECT_TRUE(settings::check_picked_path(path));
  // A dialog that hands back bytes that are not UTF-8 gives the page and the list
  // the same replaced text.
  app.next = "/tmp/caf\xE9.png";
  // A lone E9 followed by a dot is no valid UTF-8 sequence, so that one byte becomes the three
  // bytes of U+FFFD.
  EXPECT_EQ(invoke(works, "pick_file", R"({"kind":"image"})").body, "\"/tmp/caf\xEF\xBF\xBD.png\"");
  EXPECT_TRUE(settings::check_picked_path("/tmp/caf\xEF\xBF\xBD.png"));
}

}  // namespace
}  // namespace zelk::app
