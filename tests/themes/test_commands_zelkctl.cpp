// The commands "open", "themes" and "theme_css" end to end, each through the real
// headless tool in a process of its own (GIO reads the desktop's handlers once
// per process), with a private set of desktop handlers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "main/child_process.hpp"
#include "support/temp_home.hpp"

#ifdef ZELKCTL

namespace zelk::themes {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class ThemeCommands : public ::testing::Test {
 protected:
  ThemeCommands() {
    // No system-wide handler is seen: only the ones a test installs.
    fs::create_directories(home.root() / "no-system-data");
    home.set_env("XDG_DATA_DIRS", (home.root() / "no-system-data").string());
    home.set_env("XDG_CONFIG_DIRS", (home.root() / "no-system-data").string());
    home.set_env("GIO_USE_VFS", "local");
  }

  // The reply line and the exit code.
  std::pair<std::string, int> zelkctl(const std::string& command, const std::string& args = "") {
    std::vector<std::string> argv{ZELKCTL, "invoke", command};
    if (!args.empty()) argv.push_back(args);
    zelk::testing::ChildProcess tool(argv);
    EXPECT_TRUE(tool.started());
    auto line = tool.line();
    const int code = tool.finish();
    return {line.value_or("<no reply>"), code};
  }

  // A file manager of our own: a desktop entry for folders that records what it
  // was asked to show.
  fs::path install_file_manager() {
    const fs::path marker = home.root() / "shown.txt";
    const fs::path script = home.root() / "files.sh";
    write_file(script, "#!/bin/sh\nprintf '%s' \"$1\" > " + marker.string() + ".part && mv " + marker.string() +
                           ".part " + marker.string() + "\n");
    fs::permissions(script, fs::perms::owner_all);
    write_file(
        home.root() / ".local/share/applications/zelk-test-files.desktop",
        "[Desktop Entry]\nType=Application\nName=Files\nExec=" + script.string() + " %u\nMimeType=inode/directory;\n");
    write_file(home.root() / ".config/mimeapps.list",
               "[Default Applications]\ninode/directory=zelk-test-files.desktop\n");
    return marker;
  }

  fs::path themes() const { return home.data_folder() / "zelk-themes"; }
  zelk::testing::TempHome home;
};

TEST_F(ThemeCommands, OpenMakesTheFolderAndShowsItInTheFileManager) {
  const fs::path marker = install_file_manager();
  EXPECT_EQ(zelkctl("open", R"({"target":"themes"})"), std::make_pair(std::string("null"), 0));
  EXPECT_TRUE(fs::is_regular_file(themes() / "LISEZ-MOI.txt"));
  EXPECT_TRUE(fs::is_regular_file(themes() / "MODELE.css"));
  EXPECT_EQ(read_file(themes() / "mon-theme" / "theme.css"), read_file(themes() / "MODELE.css"));
  // The handler runs on its own; give it time to start.
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read_file(marker), themes().string());
  EXPECT_EQ(zelkctl("themes"), std::make_pair(std::string(R"([{"id":"zelk"},{"id":"mon-theme"}])"), 0));
}

TEST_F(ThemeCommands, WithoutAFileManagerOpenSaysSoAfterMakingTheFiles) {
  auto [reply, code] = zelkctl("open", R"({"target":"themes"})");
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(reply.starts_with("error: Le dossier des thèmes ne s’est pas ouvert : ")) << reply;
  EXPECT_GT(reply.size(), std::string("error: Le dossier des thèmes ne s’est pas ouvert : ").size());
  EXPECT_TRUE(fs::is_regular_file(themes() / "mon-theme" / "theme.css"));
}

TEST_F(ThemeCommands, OpenKnowsOnlyTheThemesTarget) {
  EXPECT_EQ(zelkctl("open", R"({"target":"Themes"})"),
            std::make_pair(std::string("error: cible inconnue : Themes"), 1));
  EXPECT_FALSE(fs::exists(themes()));
}

TEST_F(ThemeCommands, ThemeCssGivesTheSheetOrTheRefusal) {
  EXPECT_EQ(zelkctl("theme_css"), std::make_pair(std::string("null"), 0));
  write_file(themes() / "sombre" / "theme.css", ":root{\r\n  --ink: #222;\r\n  --bg: #111;\r\n}\r\n");
  EXPECT_EQ(zelkctl("set_launcher_settings", R"({"settings":{"theme":"sombre"}})").first, "null");
  EXPECT_EQ(
      zelkctl("theme_css").first,
      R"({"href":null,"css":null,"ignored":0,"error":"Ce thème n’est pas appliqué : son texte serait illisible sur le fond."})");
  write_file(themes() / "sombre" / "theme.css", ":root{\r\n  --ink: #EEE;\r\n  --bg: #111;\r\n  margin: 0;\r\n}\r\n");
  EXPECT_EQ(zelkctl("theme_css").first,
            R"({"href":null,"css":":root{--bg:#111;--ink:#EEE;}","ignored":1,"error":null})");
  fs::remove(themes() / "sombre" / "theme.css");
  EXPECT_EQ(
      zelkctl("theme_css").first,
      R"({"href":null,"css":null,"ignored":0,"error":"Ce thème n’est pas appliqué : son fichier theme.css est introuvable ou trop gros."})");
  EXPECT_EQ(zelkctl("themes").first, R"([{"id":"zelk"}])");
}

}  // namespace
}  // namespace zelk::themes

#endif
