/*
 * Pins down the bytes of registry values and the JSON file that FileRegistry keeps them in: key,
 * then value name, then an object with type and value. Tests go round the registry calls to write
 * or read that file directly, so the stored form is checked as well as the answers. Each file test
 * has a TempHome of its own. The last one steers user_registry through HOME and XDG_CONFIG_HOME,
 * and sees a change of either at its next call.
 */
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "platform/registry.hpp"
#include "support/temp_home.hpp"

namespace zelk::platform {
namespace {

namespace fs = std::filesystem;
constexpr const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelk";

TEST(ToWide, IsUtf16WithOneEndingZero) {
  // The count of 8 is seven characters and the zero; without it the expected string would stop
  // before the zero.
  EXPECT_EQ(to_wide("0.19.14"), std::u16string(u"0.19.14\0", 8));
  EXPECT_EQ(to_wide(""), std::u16string(1, u'\0'));
  // The emoji, U+1F600, needs a surrogate pair: one unit for the letter, two for the emoji and the
  // zero make 4.
  EXPECT_EQ(to_wide("é😀"), std::u16string(u"é\xD83D\xDE00\0", 4));
  // Eight UTF-16 units of two bytes each, the ending zero included.
  EXPECT_EQ(reg_sz("0.19.14").data.size(), 16u);
}

TEST(FileRegistry, KeepsValuesInAReadableFile) {
  testing::TempHome home;
  FileRegistry reg(home.root() / "cfg" / "registry.json");
  EXPECT_EQ(reg.get(key, "InstallLocation"), std::nullopt);
  ASSERT_TRUE(reg.set_sz(key, "InstallLocation", "/opt/Zelk"));
  ASSERT_TRUE(reg.set_sz(key, "DisplayVersion", "0.19.13"));
  ASSERT_TRUE(reg.set_sz(key, "displayversion", "0.19.14"));  // names fold ASCII case
  EXPECT_EQ(reg.get_sz(key, "INSTALLLOCATION", 1024), "/opt/Zelk");
  EXPECT_EQ(reg.get_sz("software\\microsoft\\windows\\currentversion\\uninstall\\zelk", "DisplayVersion", 1024),
            "0.19.14");
  auto doc = parse_json(testing::read_file(reg.file()));
  ASSERT_TRUE(doc);
  // The third write changed the value but not the spelling or place that the entry got from the
  // second.
  EXPECT_EQ(
      write_json((*doc)[key]),
      R"({"InstallLocation":{"type":"REG_SZ","value":"/opt/Zelk"},"DisplayVersion":{"type":"REG_SZ","value":"0.19.14"}})");
  // Nothing but the file is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(reg.file().parent_path()), fs::directory_iterator()), 1);
}

TEST(FileRegistry, ReadsEveryTypeItCanHoldAndKnowsOtherTypesExist) {
  testing::TempHome home;
  auto file = home.root() / "registry.json";
  testing::write_file(file, R"({"K":{
    "s":{"type":"REG_SZ","value":"a"},
    "e":{"type":"REG_EXPAND_SZ","value":"%HOME%"},
    "d":{"type":"REG_DWORD","value":258},
    "q":{"type":"REG_QWORD","value":1},
    "b":{"type":"REG_BINARY","value":"00ff"},
    "m":{"type":7,"value":"6100000000"},
    "odd":{"type":"REG_SZ","value":5}}})");
  FileRegistry reg(file);
  EXPECT_EQ(reg.get("K", "s")->type, RegType::sz);
  EXPECT_EQ(reg.get("K", "e")->type, RegType::expand_sz);
  EXPECT_EQ(reg.get_sz("K", "e", 1024), std::nullopt);
  // 258 is 0x0102, stored lowest byte first as 02 01 00 00.
  EXPECT_EQ(reg.get("K", "d"), (RegValue{RegType::dword, std::string("\x02\x01\0\0", 4)}));
  EXPECT_EQ(reg.get("K", "q")->data.size(), 8u);
  EXPECT_EQ(reg.get("K", "b"), (RegValue{RegType::binary, std::string("\0\xff", 2)}));
  EXPECT_EQ(reg.get("K", "m")->type, RegType::multi_sz);
  // A value whose JSON does not fit its type is still reported as present, but with type none.
  EXPECT_EQ(reg.get("K", "odd")->type, RegType::none);
  EXPECT_EQ(reg.get_sz("K", "d", 1024), std::nullopt);
  // A write keeps what it does not touch, in its own form.
  ASSERT_TRUE(reg.set("K", "b2", RegValue{RegType::binary, "\x01"}));
  ASSERT_TRUE(reg.set("K", "d", RegValue{RegType::dword, std::string("\x05\0\0\0", 4)}));
  // A second registry on the same file sees what the writes left on disk.
  FileRegistry again(file);
  // The hex text 6100000000 is five bytes: an 'a' and four zeros.
  EXPECT_EQ(again.get("K", "m")->data, std::string("a\0\0\0\0", 5));
  EXPECT_EQ(again.get("K", "b2"), (RegValue{RegType::binary, "\x01"}));
  EXPECT_EQ(write_json((*parse_json(testing::read_file(file)))["K"]["d"]), R"({"type":"REG_DWORD","value":5})");
}

TEST(FileRegistry, ADamagedFileReadsAsEmptyAndIsSetAsideByTheNextWrite) {
  testing::TempHome home;
  auto file = home.root() / "registry.json";
  testing::write_file(file, "{\"K\":");
  FileRegistry reg(file);
  EXPECT_EQ(reg.get("K", "v"), std::nullopt);
  EXPECT_EQ(testing::read_file(file), "{\"K\":");  // a read never writes
  ASSERT_TRUE(reg.set_sz("K", "v", "x"));
  EXPECT_EQ(reg.get_sz("K", "v", 1024), "x");
  EXPECT_EQ(testing::read_file(home.root() / "registry.json.damaged"), "{\"K\":");
}

TEST(UserRegistry, LivesUnderTheConfigFolder) {
  testing::TempHome home;
  EXPECT_EQ(*user_registry_file(), home.root() / ".config" / "Zelk" / "registry.json");
  // A relative XDG_CONFIG_HOME is passed over, so the path still comes from HOME.
  home.set_env("XDG_CONFIG_HOME", "relative");
  EXPECT_EQ(*user_registry_file(), home.root() / ".config" / "Zelk" / "registry.json");
  home.set_env("XDG_CONFIG_HOME", (home.root() / "cfg").string());
  ASSERT_TRUE(user_registry().set_sz(key, "InstallLocation", "/x"));
  EXPECT_TRUE(fs::exists(home.root() / "cfg" / "Zelk" / "registry.json"));
  EXPECT_EQ(user_registry().get_sz(key, "InstallLocation", 1024), "/x");
  home.set_env("XDG_CONFIG_HOME", std::nullopt);
  home.set_env("HOME", std::nullopt);
  // With neither variable there is no file to use: a read finds nothing and a write returns false.
  EXPECT_EQ(user_registry().get(key, "InstallLocation"), std::nullopt);
  EXPECT_FALSE(user_registry().set_sz(key, "InstallLocation", "/y"));
}

}  // namespace
}  // namespace zelk::platform
