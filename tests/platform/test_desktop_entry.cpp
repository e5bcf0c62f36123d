/*
 * Checks how a desktop entry is written and read: the quoting of its Exec line, its icon and
 * window class, the icon files installed beside it and the folder it belongs in. Text expectations
 * pin the quoting, and GIO then loads entries written by write_desktop_entry, and starts programs
 * from them, to show that a real reader gets the same values back.
 */
#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>

#include <chrono>
#include <initializer_list>
#include <thread>

#include "platform/desktop_entry.hpp"
#include "support/temp_home.hpp"

namespace zelk::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(DesktopEntry, ExecQuotingFollowsTheDesktopEntryRules) {
  EXPECT_EQ(desktop_exec_argument("/opt/zelk/zelk"), R"("/opt/zelk/zelk")");
  EXPECT_EQ(desktop_exec_argument("/a b/z"), R"("/a b/z")");
  // A percent sign begins a field code in Exec, so a literal one is doubled.
  EXPECT_EQ(desktop_exec_argument("/100%/z"), R"("/100%%/z")");
  // Two layers of escaping: quoting puts a backslash before the quote, the backtick and the dollar
  // sign, then the string rules double that backslash.
  EXPECT_EQ(desktop_exec_argument(R"(/q"u`o$t/z)"), R"("/q\\"u\\`o\\$t/z")");
  // A backslash: escaped for the quoting, then both escaped as a string.
  EXPECT_EQ(desktop_exec_argument(R"(/b\s/z)"), R"("/b\\\\s/z")");
  EXPECT_EQ(desktop_exec_argument("/n\nl/z"), "\"/n\\nl/z\"");
  // Only a space at the start needs its escape, since a reader skips blanks after the equals sign.
  EXPECT_EQ(desktop_string_value(" lead\tx"), "\\slead\\tx");
}

// The desktop's own launcher reads the file back and starts the program: a path
// with spaces, quotes, '$', '`', '\' or '%' must start the right one.
void launches_from(const std::string& folder_name) {
  testing::TempHome home;
  const fs::path dir = home.root() / folder_name;
  const fs::path program = dir / "zelk 2";
  // The marker lies outside the oddly named folder, so the single quotes in the script never meet
  // that folder's own quotes.
  const fs::path done = home.root() / "started.txt";
  // The script writes its working directory, so one file proves both that the right program ran
  // and that it was started in dir.
  testing::write_file(program, "#!/bin/sh\npwd > '" + done.string() + "'\n");
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);

  const fs::path file = home.root() / ".local/share/applications/Zelk.desktop";
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(write_desktop_entry(file, {"Zelk", "Zelk", program.string(), dir.string(), "", ""}));

  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
  ASSERT_NE(info, nullptr) << testing::read_file(file);
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Zelk");
  GError* error = nullptr;
  EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << (error ? error->message : "");
  if (error) g_error_free(error);
  g_object_unref(info);

  // The launch returns before the program has run, so this waits for up to 200 * 50 ms, ten
  // seconds.
  for (int i = 0; i < 200 && !fs::exists(done); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(done)) << testing::read_file(file);
  // The shell creates the file before pwd writes to it, so its existence alone doesn't mean the
  // text is there.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(testing::read_file(done), dir.string() + "\n");
}

TEST(DesktopEntry, TheDesktopLauncherStartsTheRightProgram) {
  launches_from("Mes jeux \"préférés\" $HOME `id` back\\slash");
  launches_from("100% 'sûr' $(id) \"%f\" %%");
  launches_from("plain");
}

TEST(DesktopEntry, APercentInThePathGoesThroughSh) {
  EXPECT_EQ(desktop_exec_value("/a b/z"), R"("/a b/z")");
  // Once unescaped, this runs sh with the script exec "$0" and the path as $0, so the shell starts
  // the program and the path is never parsed as script text.
  EXPECT_EQ(desktop_exec_value("/100%/z"), R"("sh" "-c" "exec \\"\\$0\\"" "/100%%/z")");
}

// GIO reads the entry's icon and window class as the desktop's menu does.
TEST(DesktopEntry, IconAndWindowClassAreReadBack) {
  testing::TempHome home;
  const fs::path file = home.root() / ".local/share/applications/Zelk.desktop";
  fs::create_directories(file.parent_path());
  // GIO drops an entry whose program does not exist.
  ASSERT_TRUE(write_desktop_entry(file, {"Zelk", "Zelk", "/bin/true", "/", "fr.zelk.launcher", "Zelk"}));
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
  ASSERT_NE(info, nullptr) << testing::read_file(file);
  GIcon* icon = g_app_info_get_icon(G_APP_INFO(info));
  ASSERT_NE(icon, nullptr);
  // The icon belongs to info and must not be released here, while the text is a new string that
  // needs g_free.
  gchar* icon_text = g_icon_to_string(icon);
  EXPECT_STREQ(icon_text, "fr.zelk.launcher");
  g_free(icon_text);
  EXPECT_STREQ(g_desktop_app_info_get_startup_wm_class(info), "Zelk");
  g_object_unref(info);
}

TEST(DesktopEntry, IconKeyOfTheMainGroupOnly) {
  struct Case {
    const char* text;
    bool has;
  };
  // Blanks around the equals sign and CRLF line ends are accepted. An empty value, a key that only
  // begins with Icon, a translated Icon[fr] and a key outside the main group don't count.
  for (const Case& c : std::initializer_list<Case>{
           {"[Desktop Entry]\nIcon=zelk\n", true},
           {"[Desktop Entry]\r\nName=Z\r\nIcon = zelk\r\n", true},
           {"[Desktop Entry]\nIcon=\n", false},
           {"[Desktop Entry]\nIconName=zelk\n", false},
           {"[Desktop Entry]\nIcon[fr]=zelk\n", false},
           {"[Desktop Action x]\nIcon=zelk\n[Desktop Entry]\nName=Z\n", false},
           {"Icon=zelk\n", false},
           {"", false},
       })
    EXPECT_EQ(desktop_entry_has_icon(c.text), c.has) << c.text;
}

TEST(DesktopEntry, AppIconIsTheSvgAndA256PixelPng) {
  testing::TempHome home;
  const fs::path theme = home.root() / "icons/hicolor";
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#f0a"/></svg>)";
  ASSERT_TRUE(install_app_icon(theme, "fr.zelk.launcher", svg));
  EXPECT_EQ(testing::read_file(theme / "scalable/apps/fr.zelk.launcher.svg"), svg);
  const std::string png = testing::read_file(theme / "256x256/apps/fr.zelk.launcher.png");
  // substr throws when it starts past the end, so the length is checked first.
  ASSERT_GT(png.size(), 24u);
  // A PNG has an 8-byte signature and a 4-byte chunk length before IHDR; width and height follow,
  // highest byte first, so 0 0 1 0 is 256. The length 12 is given because the text contains zero
  // bytes.
  EXPECT_EQ(png.substr(12, 12), std::string("IHDR\0\0\x01\0\0\0\x01\0", 12));
  // Something that is no SVG installs nothing.
  const fs::path other = home.root() / "other";
  EXPECT_FALSE(install_app_icon(other, "fr.zelk.launcher", "not an image"));
  EXPECT_FALSE(fs::exists(other));
}

TEST(DesktopEntry, ApplicationsFolderFollowsXdgDataHome) {
  testing::TempHome home;
  home.set_env("XDG_DATA_HOME", "/x/data");
  EXPECT_EQ(*applications_folder(), fs::path("/x/data/applications"));
  // A relative XDG_DATA_HOME is ignored in favour of the folder under HOME; with neither variable
  // set there is no folder to return.
  home.set_env("XDG_DATA_HOME", "relative");
  EXPECT_EQ(*applications_folder(), home.root() / ".local/share/applications");
  home.set_env("XDG_DATA_HOME", std::nullopt);
  home.set_env("HOME", std::nullopt);
  EXPECT_FALSE(applications_folder().has_value());
}

}  // namespace
}  // namespace zelk::platform
