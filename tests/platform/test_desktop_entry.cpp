#include <gtest/gtest.h>

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>

#include <chrono>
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
  EXPECT_EQ(desktop_exec_argument("/100%/z"), R"("/100%%/z")");
  EXPECT_EQ(desktop_exec_argument(R"(/q"u`o$t/z)"), R"("/q\\"u\\`o\\$t/z")");
  // A backslash: escaped for the quoting, then both escaped as a string.
  EXPECT_EQ(desktop_exec_argument(R"(/b\s/z)"), R"("/b\\\\s/z")");
  EXPECT_EQ(desktop_exec_argument("/n\nl/z"), "\"/n\\nl/z\"");
  EXPECT_EQ(desktop_string_value(" lead\tx"), "\\slead\\tx");
}

// The desktop's own launcher reads the file back and starts the program: a path
// with spaces, quotes, '$', '`', '\' or '%' must start the right one.
void launches_from(const std::string& folder_name) {
  testing::TempHome home;
  const fs::path dir = home.root() / folder_name;
  const fs::path program = dir / "zelk 2";
  const fs::path done = home.root() / "started.txt";
  testing::write_file(program, "#!/bin/sh\npwd > '" + done.string() + "'\n");
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);

  const fs::path file = home.root() / ".local/share/applications/Zelk.desktop";
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(write_desktop_entry(file, {"Zelk", "Zelk", program.string(), dir.string()}));

  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
  ASSERT_NE(info, nullptr) << testing::read_file(file);
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Zelk");
  GError* error = nullptr;
  EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << (error ? error->message : "");
  if (error) g_error_free(error);
  g_object_unref(info);

  for (int i = 0; i < 200 && !fs::exists(done); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(done)) << testing::read_file(file);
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
  EXPECT_EQ(desktop_exec_value("/100%/z"), R"("sh" "-c" "exec \\"\\$0\\"" "/100%%/z")");
}

TEST(DesktopEntry, ApplicationsFolderFollowsXdgDataHome) {
  testing::TempHome home;
  home.set_env("XDG_DATA_HOME", "/x/data");
  EXPECT_EQ(*applications_folder(), fs::path("/x/data/applications"));
  home.set_env("XDG_DATA_HOME", "relative");
  EXPECT_EQ(*applications_folder(), home.root() / ".local/share/applications");
  home.set_env("XDG_DATA_HOME", std::nullopt);
  home.set_env("HOME", std::nullopt);
  EXPECT_FALSE(applications_folder().has_value());
}

}  // namespace
}  // namespace zelk::platform
