#include <gtest/gtest.h>

#include "base/version.hpp"
#include "main/process_start.hpp"
#include "support/temp_home.hpp"

namespace zelk::app {
namespace {

using platform::MemoryRegistry;
using platform::RegType;
using platform::RegValue;

RegValue utf16_value(RegType type, std::u16string units) {
  RegValue v{type, {}};
  for (char16_t u : units) {
    v.data.push_back(static_cast<char>(u & 0xFF));
    v.data.push_back(static_cast<char>(u >> 8));
  }
  return v;
}

TEST(UninstallEntry, VersionIsKeptOnlyForTheFolderTheEntryNames) {
  struct Case {
    const char* what;
    std::optional<std::string> location;
    std::optional<RegValue> version;
    bool writes;
  } cases[] = {
      {"no entry", std::nullopt, std::nullopt, false},
      {"same folder, no version", "/opt/Zelk", std::nullopt, true},
      {"same folder, older version", "/opt/Zelk", platform::reg_sz("0.19.13"), true},
      {"same folder, current version", "/opt/Zelk", platform::reg_sz("0.19.14"), false},
      {"version with a trailing space", "/opt/Zelk", platform::reg_sz("0.19.14 "), true},
      {"version stored as REG_EXPAND_SZ", "/opt/Zelk", utf16_value(RegType::expand_sz, u"0.19.14"), true},
      {"ASCII case differs", "/OPT/zelk", platform::reg_sz("1.0"), true},
      {"final slash", "/opt/Zelk/", std::nullopt, false},
      {"other folder", "/opt/Other", std::nullopt, false},
      {"empty location", "", std::nullopt, false},
  };
  for (const auto& c : cases) {
    MemoryRegistry reg;
    if (c.location) {
      ASSERT_TRUE(reg.set_sz(uninstall_key, "InstallLocation", *c.location));
    }
    if (c.version) {
      ASSERT_TRUE(reg.set(uninstall_key, "DisplayVersion", *c.version));
    }
    const auto writes_before = reg.writes();
    EXPECT_EQ(keep_uninstall_version(reg, std::filesystem::path("/opt/Zelk/zelk")), c.writes) << c.what;
    EXPECT_EQ(reg.writes() - writes_before, c.writes ? 1u : 0u) << c.what;
    if (!c.writes) continue;
    auto v = reg.get(uninstall_key, "DisplayVersion");
    ASSERT_TRUE(v) << c.what;
    EXPECT_EQ(v->type, RegType::sz) << c.what;
    // Seven characters and the terminating 0, two bytes each.
    EXPECT_EQ(v->data.size(), 16u) << c.what;
    EXPECT_EQ(read_uninstall_value(reg, "DisplayVersion"), std::string(program_version)) << c.what;
  }
}

TEST(UninstallEntry, NonAsciiLettersMustMatchExactly) {
  MemoryRegistry reg;
  ASSERT_TRUE(reg.set_sz(uninstall_key, "InstallLocation", "/jeux/Élan"));
  EXPECT_FALSE(keep_uninstall_version(reg, std::filesystem::path("/jeux/élan/zelk")));
  EXPECT_TRUE(keep_uninstall_version(reg, std::filesystem::path("/JEUX/Élan/zelk")));
}

TEST(UninstallEntry, NoExecutablePathWritesNothing) {
  MemoryRegistry reg;
  ASSERT_TRUE(reg.set_sz(uninstall_key, "InstallLocation", "/opt/Zelk"));
  EXPECT_FALSE(keep_uninstall_version(reg, std::nullopt));
  EXPECT_FALSE(keep_uninstall_version(reg, std::filesystem::path("zelk")));
}

TEST(UninstallEntry, ReadingTakesOnlyStringsThatFitTheBuffer) {
  MemoryRegistry reg;
  ASSERT_TRUE(reg.set_sz(uninstall_key, "Fits", std::string(1023, 'a')));
  ASSERT_TRUE(reg.set_sz(uninstall_key, "TooLong", std::string(1024, 'a')));
  ASSERT_TRUE(reg.set(uninstall_key, "Number", RegValue{RegType::dword, std::string("\x01\0\0\0", 4)}));
  ASSERT_TRUE(reg.set(uninstall_key, "Lone", utf16_value(RegType::sz, {u'a', 0xD800, u'b', 0})));
  ASSERT_TRUE(reg.set(uninstall_key, "Unended", utf16_value(RegType::sz, u"xy")));
  EXPECT_EQ(read_uninstall_value(reg, "Fits")->size(), 1023u);
  EXPECT_EQ(read_uninstall_value(reg, "TooLong"), std::nullopt);
  EXPECT_EQ(read_uninstall_value(reg, "Number"), std::nullopt);
  EXPECT_EQ(read_uninstall_value(reg, "Missing"), std::nullopt);
  EXPECT_EQ(read_uninstall_value(reg, "lone"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(read_uninstall_value(reg, "Unended"), "xy");
}

TEST(UninstallEntry, TheUserRegistryIsTheFileStore) {
  testing::TempHome home;
  ASSERT_TRUE(platform::user_registry().set_sz(uninstall_key, "InstallLocation", "/x"));
  EXPECT_EQ(read_uninstall_value("InstallLocation"), "/x");
  EXPECT_TRUE(std::filesystem::exists(home.root() / ".config" / "Zelk" / "registry.json"));
}

TEST(StartChores, LeftoversThreadOnlyWhenThereAreLeftovers) {
  testing::TempHome home;
  auto dir = home.root() / "bin";
  testing::write_file(dir / "zelk", "");
  testing::write_file(dir / "zelk.old-notes.txt", "mine");
  EXPECT_FALSE(start_leftovers_cleanup(dir / "zelk").has_value());
  EXPECT_FALSE(start_leftovers_cleanup(std::nullopt).has_value());

  testing::write_file(dir / "zelk.old", "");
  testing::write_file(dir / "zelk.old3", "");
  auto thread = start_leftovers_cleanup(dir / "zelk");
  ASSERT_TRUE(thread.has_value());
  thread->join();
  EXPECT_FALSE(std::filesystem::exists(dir / "zelk.old"));
  EXPECT_FALSE(std::filesystem::exists(dir / "zelk.old3"));
  EXPECT_TRUE(std::filesystem::exists(dir / "zelk.old-notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "zelk"));
}

TEST(StartChores, DataFolderIsMadeAndTheShortcutThreadStarted) {
  testing::TempHome home;
  auto thread = start_shortcut_chore();
  ASSERT_TRUE(thread.has_value());
  thread->join();
  EXPECT_TRUE(std::filesystem::is_directory(home.data_folder()));
  // The test binary is the running executable: the shortcut names it.
  EXPECT_TRUE(std::filesystem::is_regular_file(home.root() / ".local/share/applications/Zelk.desktop"));
  EXPECT_EQ(testing::read_file(home.data_folder() / "zelk-startmenu.txt"),
            std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST(StartChores, NoDataFolderNoShortcutThread) {
  testing::TempHome home;
  home.set_env("LOCALAPPDATA", std::nullopt);
  home.set_env("XDG_DATA_HOME", std::nullopt);
  home.set_env("HOME", std::nullopt);
  EXPECT_FALSE(start_shortcut_chore().has_value());
}

TEST(StartChores, AnEmptyLocalAppDataIsTheRelativeFolderZelk) {
  testing::TempHome home;
  home.set_env("LOCALAPPDATA", "");
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(home.root());
  auto thread = start_shortcut_chore();
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(thread.has_value());
  thread->join();
  EXPECT_TRUE(std::filesystem::is_directory(home.root() / "Zelk"));
}

}  // namespace
}  // namespace zelk::app
