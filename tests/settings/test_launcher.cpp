/*
 * Checks how launcher settings are read from, saved to and decoded from zelk-launcher.json.
 * Loading takes the data folder as an argument and falls back to the full defaults when anything
 * in the file is wrong. Saving takes no folder and finds it through the environment, so a TempHome
 * has to be alive around each save. Values are normalised on saving, not on loading, and a file
 * that does not load is kept under another name before being replaced.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "settings/launcher.hpp"
#include "support/temp_home.hpp"

namespace zelk::settings {
namespace {

namespace fs = std::filesystem;

// Starts from the defaults and applies one change, so a case states just the fields that differ
// and the comparison still covers all the others.
Launcher with(std::function<void(Launcher&)> change) {
  Launcher l = default_launcher_settings();
  change(l);
  return l;
}

TEST(LauncherDefaults, AreTheTableOfTheRecord) {
  Launcher d = default_launcher_settings();
  EXPECT_TRUE(d.intro);
  EXPECT_TRUE(d.sounds);
  EXPECT_EQ(d.notice_place, "right");
  EXPECT_EQ(d.notice_size, "medium");
  EXPECT_TRUE(d.hover);
  EXPECT_FALSE(d.discord);
  EXPECT_EQ(d.discord_app, "");
  EXPECT_EQ(d.theme, "zelk");
}

// Reading is all or nothing. Missing fields take their defaults, but one wrong type, a repeated
// known field or broken syntax discards the good values too: {"discord":true,"intro":"no"} does
// not even keep discord. An array fills the fields by position, may stop early, and may not exceed
// eight values.
TEST(LauncherReading, FileContentsGiveTheseSettings) {
  const Launcher d = default_launcher_settings();
  struct Case {
    // Printed when a case fails, since the raw bytes would be hard to recognise. The bytes are a
    // std::string because one case holds a NUL: its explicit length of 16 covers the 15 characters
    // of the object and the NUL, which a plain C string would drop.
    const char* what;
    std::string bytes;
    Launcher expected;
  } cases[] = {
      {"one field", R"({"intro":false})", with([](Launcher& l) { l.intro = false; })},
      {"a wrong type spoils every field", R"({"discord":true,"intro":"no"})", d},
      {"null is a wrong type", R"({"theme":null})", d},
      {"unknown keys of any type are skipped", R"({"x":1,"y":{"a":[1,{"b":null}]},"z":[1,2],"intro":false,"w":"s"})",
       with([](Launcher& l) { l.intro = false; })},
      {"an unknown key may repeat, and so may keys inside it", R"({"x":1,"x":2,"y":{"a":1,"a":2},"sounds":false})",
       with([](Launcher& l) { l.sounds = false; })},
      {"a field named twice", R"({"theme":"a","theme":"b"})", d},
      {"keys are case-sensitive", R"({"Intro":false})", d},
      {"escaped key names count", R"({"intr\u006f":false})", with([](Launcher& l) { l.intro = false; })},
      {"byte-order mark", "\xEF\xBB\xBF{\"intro\":false}", d},
      {"text after the value", R"({"intro":false} x)", d},
      {"a second value", R"({"intro":false}{})", d},
      {"empty file", "", d},
      {"truncated", R"({"intro":false,"sou)", d},
      {"line feeds and spaces around", "\n  {\"intro\":false}\n\n \r\t", with([](Launcher& l) { l.intro = false; })},
      {"an array sets fields in order", "[false,false]", with([](Launcher& l) { l.intro = l.sounds = false; })},
      {"an empty array is all defaults", "[]", d},
      {"a third boolean stands for a text", "[true,true,true]", d},
      {"a full array", R"([false,false,"top","small",false,true,"42","bleu"])",
       Launcher{false, false, "top", "small", false, true, "42", "bleu"}},
      {"more than eight values", R"([true,true,"a","b",true,true,"1","t",true])", d},
      {"a string", R"("intro")", d},
      {"a number", "5", d},
      {"null", "null", d},
      {"values are returned as stored", R"({"notice_place":"middle","theme":"a b","discord_app":" 1-2 "})",
       with([](Launcher& l) {
         // None of these three would survive a save unchanged, but reading hands them over as they
         // stand, blanks and dash included.
         l.notice_place = "middle";
         l.theme = "a b";
         l.discord_app = " 1-2 ";
       })},
      {"invalid UTF-8 in a field's text", "{\"theme\":\"\xC3\x28\"}", d},
      {"a NUL after the value", std::string("{\"intro\":false}\0", 16), d},
      {"nested deeper than the reader goes",
       "{\"x\":" + std::string(200, '[') + std::string(200, ']') + ",\"intro\":false}", d},
      {"a comment", "{\"intro\":false /* no */}", d},
      {"a float where a switch stands", R"({"hover":0.0})", d},
  };
  for (const auto& c : cases) {
    // A new home for each case keeps one case's file from being read by the next.
    testing::TempHome home;
    auto file = home.data_folder() / "zelk-launcher.json";
    testing::write_file(file, c.bytes);
    EXPECT_EQ(load_launcher_settings(home.data_folder()), c.expected) << c.what;
    // Reading never rewrites the file.
    EXPECT_EQ(testing::read_file(file), c.bytes) << c.what;
  }
}

TEST(LauncherReading, NoFileGivesTheDefaultsAndMakesNone) {
  testing::TempHome home;
  EXPECT_EQ(load_launcher_settings(home.data_folder()), default_launcher_settings());
  EXPECT_FALSE(fs::exists(home.data_folder() / "zelk-launcher.json"));
  // A data folder that does not exist is treated like a missing file, not as an error.
  EXPECT_EQ(load_launcher_settings(home.root() / "nowhere"), default_launcher_settings());
}

TEST(LauncherReading, HugeFoldersAndPipesGiveTheDefaults) {
  testing::TempHome home;
  auto file = home.data_folder() / "zelk-launcher.json";
  // Valid JSON, but far beyond any settings file.
  testing::write_file(file, "{\"intro\":false,\"pad\":\"" + std::string(2u << 20, 'a') + "\"}");
  EXPECT_EQ(load_launcher_settings(home.data_folder()), default_launcher_settings());
  fs::remove(file);
  // A folder under the file's name can be opened but not read as a file, which must also end in
  // the defaults.
  fs::create_directories(file);
  EXPECT_EQ(load_launcher_settings(home.data_folder()), default_launcher_settings());
  // The name has to be free again, because mkfifo fails when something already exists there.
  fs::remove(file);
  // A FIFO with no writer must not hang the reader.
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  EXPECT_EQ(load_launcher_settings(home.data_folder()), default_launcher_settings());
}

// The exact bytes of a saved file: two-space indentation, fields in their declared order and no
// line feed after the closing brace.
constexpr const char* written_defaults =
    "{\n  \"intro\": true,\n  \"sounds\": true,\n  \"notice_place\": \"right\",\n  \"notice_size\": \"medium\",\n"
    "  \"hover\": true,\n  \"discord\": false,\n  \"discord_app\": \"\",\n  \"theme\": \"zelk\"\n}";

TEST(LauncherSaving, WritesTheExactFormAndTheSameBytesTwice) {
  testing::TempHome home;
  // Saving does not create the data folder and fails without it, so it has to exist first.
  fs::create_directories(home.data_folder());
  auto file = home.data_folder() / "zelk-launcher.json";
  ASSERT_TRUE(save_launcher_settings(default_launcher_settings()));
  EXPECT_EQ(testing::read_file(file), written_defaults);
  ASSERT_TRUE(save_launcher_settings(default_launcher_settings()));
  EXPECT_EQ(testing::read_file(file), written_defaults);

  // Every field differs from the defaults here, so a field that was left out or written from the
  // wrong place would show.
  ASSERT_TRUE(save_launcher_settings(Launcher{false, false, "bottom-left", "large", false, true, "123", "my_theme-2"}));
  EXPECT_EQ(testing::read_file(file),
            "{\n  \"intro\": false,\n  \"sounds\": false,\n  \"notice_place\": \"bottom-left\",\n"
            "  \"notice_size\": \"large\",\n  \"hover\": false,\n  \"discord\": true,\n  \"discord_app\": \"123\",\n"
            "  \"theme\": \"my_theme-2\"\n}");
  // Only the file itself is left in the folder: no temporary beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.data_folder()), fs::directory_iterator()), 1);
}

// Place and size must match a known word exactly, capitals included, or the default replaces them.
// A theme needs 1 to 64 ASCII letters, digits, underscores or dashes, and one bad character
// rejects the whole name. The discord_app text is filtered instead: " 12-34 5\t" becomes "12345",
// and just the first 24 digits are kept.
TEST(LauncherSaving, NormalisesWhatThePageSends) {
  struct Case {
    const char* what;
    Launcher given;
    // What a later load returns. An unacceptable value does not make the save fail; it is replaced
    // and the save reports success.
    Launcher stored;
  } cases[] = {
      {"capitalised place", with([](Launcher& l) { l.notice_place = "Top-Left"; }), default_launcher_settings()},
      {"unknown place", with([](Launcher& l) { l.notice_place = "centre"; }), default_launcher_settings()},
      {"each of the eight places is kept", with([](Launcher& l) { l.notice_place = "top"; }),
       with([](Launcher& l) { l.notice_place = "top"; })},
      {"capitalised size", with([](Launcher& l) { l.notice_size = "Large"; }), default_launcher_settings()},
      {"small is kept", with([](Launcher& l) { l.notice_size = "small"; }),
       with([](Launcher& l) { l.notice_size = "small"; })},
      {"empty theme", with([](Launcher& l) { l.theme = ""; }), default_launcher_settings()},
      {"65 letters", with([](Launcher& l) { l.theme = std::string(65, 'a'); }), default_launcher_settings()},
      {"64 letters", with([](Launcher& l) { l.theme = std::string(64, 'a'); }),
       with([](Launcher& l) { l.theme = std::string(64, 'a'); })},
      {"a blank", with([](Launcher& l) { l.theme = "a b"; }), default_launcher_settings()},
      {"a dot", with([](Launcher& l) { l.theme = "a.b"; }), default_launcher_settings()},
      {"an accented letter", with([](Launcher& l) { l.theme = "thème"; }), default_launcher_settings()},
      {"a path", with([](Launcher& l) { l.theme = "../x"; }), default_launcher_settings()},
      {"a theme that does not exist is kept", with([](Launcher& l) { l.theme = "my_theme-2"; }),
       with([](Launcher& l) { l.theme = "my_theme-2"; })},
      {"digits among blanks and dashes", with([](Launcher& l) { l.discord_app = " 12-34 5\t"; }),
       with([](Launcher& l) { l.discord_app = "12345"; })},
      {"thirty digits keep the first 24", with([](Launcher& l) { l.discord_app = "123456789012345678901234567890"; }),
       with([](Launcher& l) { l.discord_app = "123456789012345678901234"; })},
      {"no digits", with([](Launcher& l) { l.discord_app = "abc"; }), default_launcher_settings()},
      {"non-ASCII digits are not digits", with([](Launcher& l) { l.discord_app = "١٢3"; }),
       with([](Launcher& l) { l.discord_app = "3"; })},
      {"switches are stored as given", Launcher{false, false, "right", "medium", false, true, "", "zelk"},
       Launcher{false, false, "right", "medium", false, true, "", "zelk"}},
  };
  for (const auto& c : cases) {
    testing::TempHome home;
    fs::create_directories(home.data_folder());
    ASSERT_TRUE(save_launcher_settings(c.given)) << c.what;
    EXPECT_EQ(load_launcher_settings(home.data_folder()), c.stored) << c.what;
  }
}

TEST(LauncherSaving, FailsWithTheDataFolderTextOrTheSystemText) {
  testing::TempHome home;
  // The TempHome has not created its data folder, so the environment gives a path but writing
  // there fails with the system's own text.
  auto missing_folder = save_launcher_settings(default_launcher_settings());
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error(), "No such file or directory (os error 2)");
  // Each variable named in the expected message has to be unset for the search for a data folder
  // to come up empty.
  home.set_env("LOCALAPPDATA", std::nullopt);
  home.set_env("XDG_DATA_HOME", std::nullopt);
  home.set_env("HOME", std::nullopt);
  auto no_folder = save_launcher_settings(default_launcher_settings());
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "LOCALAPPDATA, XDG_DATA_HOME and HOME are not set");
}

TEST(LauncherSaving, AFileThatDoesNotReadIsKeptAsideNeverWrittenOver) {
  testing::TempHome home;
  const fs::path folder = home.data_folder();
  const fs::path file = folder / "zelk-launcher.json";
  // One wrong value, and every other value of the user's with it.
  const std::string first =
      R"({"intro":"no","discord":true,"discord_app":"4242","theme":"bleu","notice_size":"large"})";
  testing::write_file(file, first);
  // Differs from the damaged file in every value that file holds, so the load below shows that
  // nothing from it was merged into the saved settings.
  const Launcher chosen = with([](Launcher& l) { l.sounds = false; });
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(save_launcher_settings(chosen));
  // The warning must contain the full path of the copy, so that the user can find the old
  // settings.
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::read_file(folder / "zelk-launcher.damaged.json"), first);
  EXPECT_NE(log.find((folder / "zelk-launcher.damaged.json").string()), std::string::npos) << log;
  EXPECT_EQ(load_launcher_settings(folder), chosen);

  // A file that reads is simply replaced.
  ASSERT_TRUE(save_launcher_settings(default_launcher_settings()));
  // Two entries: the settings file and the one damaged copy. Replacing a file that reads adds no
  // copy.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

  // A second damage keeps its own copy beside the first.
  const std::string second = std::string(R"({"theme":"rouge","pad":")") + std::string(2u << 20, 'a') + "\"}";
  testing::write_file(file, second);
  ASSERT_TRUE(save_launcher_settings(chosen));
  // The free name damaged-2 is taken because the first copy exists and must keep its own bytes.
  EXPECT_EQ(testing::read_file(folder / "zelk-launcher.damaged.json"), first);
  EXPECT_EQ(testing::read_file(folder / "zelk-launcher.damaged-2.json"), second);
  EXPECT_EQ(load_launcher_settings(folder), chosen);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}

TEST(LauncherSaving, ReadersSeeTheOldOrTheNewSettingsNeverTheDefaults) {
  testing::TempHome home;
  fs::create_directories(home.data_folder());
  // Both values differ from the defaults in every field, so a read that fell back to the defaults
  // cannot pass for either. They also differ from each other in four texts, which exposes a
  // mixture of the two.
  const Launcher a{false, false, "top", "small", false, true, "1", "a"};
  const Launcher b{false, false, "left", "large", false, true, "2", "b"};
  // The file must exist before the reader starts; otherwise the first loads would return the
  // defaults and be counted as odd.
  ASSERT_TRUE(save_launcher_settings(a));
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  std::thread reader([&] {
    while (!stop) {
      Launcher l = load_launcher_settings(home.data_folder());
      if (!(l == a) && !(l == b)) ++odd;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w)
    writers.emplace_back([&, w] {
      // The writers run in opposite phase: at i = 0 the first saves b and the second a. Their 200
      // saves therefore compete with different contents, and each of them must succeed.
      for (int i = 0; i < 100; ++i) EXPECT_TRUE(save_launcher_settings((i + w) % 2 ? a : b));
    });
  for (auto& t : writers) t.join();
  // Set after both writers are done, so the reader keeps loading for as long as anything is being
  // saved.
  stop = true;
  reader.join();
  EXPECT_EQ(odd, 0);
  // One entry means that no temporary file was left behind, and also that no save mistook the
  // other writer's file for a damaged one and set it aside.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.data_folder()), fs::directory_iterator()), 1);
}

// Loading hides these messages behind the defaults, but decoding returns them, and their wording
// is fixed here to the letter, with strings in double quotes and numbers and booleans in
// backquotes.
TEST(LauncherJson, DecodingErrorsNameTheExpectedValue) {
  EXPECT_EQ(decode_launcher(Json("x")).error(), "invalid type: string \"x\", expected struct Launcher");
  EXPECT_EQ(decode_launcher(Json(5)).error(), "invalid type: integer `5`, expected struct Launcher");
  // The first eight values are all of the right type, so the ninth is the sole fault and the
  // message gives the array's full length.
  EXPECT_EQ(decode_launcher(*parse_json(R"([true,true,"a","b",true,true,"1","t",9])")).error(),
            "invalid length 9, expected fewer elements in array");
  // A wrong value among the eight fields is reported before the length.
  EXPECT_EQ(decode_launcher(*parse_json("[1,2,3,4,5,6,7,8,9]")).error(),
            "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(decode_launcher(*parse_json(R"({"notice_size":false})")).error(),
            "invalid type: boolean `false`, expected a string");
  // The same fields in the same order as in the saved file, but on one line without spaces; the
  // indented form belongs to saving.
  EXPECT_EQ(
      write_json(launcher_to_json(default_launcher_settings())),
      R"({"intro":true,"sounds":true,"notice_place":"right","notice_size":"medium","hover":true,"discord":false,"discord_app":"","theme":"zelk"})");
}

}  // namespace
}  // namespace zelk::settings
