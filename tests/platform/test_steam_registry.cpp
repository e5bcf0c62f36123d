// Steam's registry.vdf in the forms that Steam, text editors and hand edits leave:
// each is read here as the python vdf module reads it (compared with the module
// itself when it is installed), and where the two part ways, the reason is given.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json.hpp"
#include "platform/steam_registry.hpp"

namespace zelk::platform {
namespace {

namespace fs = std::filesystem;

const std::string steam_key = "Software\\Valve\\Steam";
const std::string process_key = "Software\\Valve\\Steam\\ActiveProcess";

// As the Steam client writes it: tabs, quoted tokens, braces on lines of their own.
std::string as_steam_writes(const std::string& steam_path = "/home/deck/.local/share/Steam") {
  // SteamPath stands after the nested Apps section and before ActiveProcess. The cut-off cases
  // rely on this order: cutting at pid or inside 2243 leaves the SteamPath line whole. The path
  // goes in as given, so a caller must escape quotes and backslashes itself.
  return "\"Registry\"\n{\n\t\"HKCU\"\n\t{\n\t\t\"Software\"\n\t\t{\n\t\t\t\"Valve\"\n\t\t\t{\n\t\t\t\t\"Steam\"\n"
         "\t\t\t\t{\n\t\t\t\t\t\"language\"\t\t\"french\"\n\t\t\t\t\t\"Apps\"\n\t\t\t\t\t{\n"
         "\t\t\t\t\t\t\"480\"\n\t\t\t\t\t\t{\n\t\t\t\t\t\t\t\"installed\"\t\t\"1\"\n\t\t\t\t\t\t}\n\t\t\t\t\t}\n"
         "\t\t\t\t\t\"SteamPath\"\t\t\"" +
         steam_path +
         "\"\n"
         "\t\t\t\t\t\"ActiveProcess\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"pid\"\t\t\"2243\"\n"
         "\t\t\t\t\t\t\"ActiveUser\"\t\t\"12345678\"\n\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so turning "\n" into "\r\n" does not find the new
  // "\n" again. The text to look for must not be empty, or the loop would not end.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Each opening brace moved up to the end of the line before it.
std::string braces_on_name_lines(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      // Looks past the line end and the indentation for a brace. A name, a line end and an
      // indented '{' become the name, one blank and '{'; before anything else the line end and the
      // blanks are kept.
      std::size_t j = i + 1;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
      if (j < text.size() && text[j] == '{') {
        out += " {";
        // The index now stands on the brace, and the loop's own step moves past it, so it is not
        // copied twice.
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Holds for ASCII only, where the high byte of each unit is zero: 'S' (0x53) becomes 53 00 in
// little-endian order and 00 53 in big-endian order. The byte order mark comes first.
std::string utf16(const std::string& ascii, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : ascii) {
    out += little_endian ? c : '\0';
    out += little_endian ? '\0' : c;
  }
  return out;
}

// The Steam folder and the active user under the usual three levels, written by hand.
std::string by_hand(const std::string& steam_lines, const std::string& process_lines = "") {
  // The first argument lands in the Steam section ahead of ActiveProcess, the second inside
  // ActiveProcess. Each must end with a line end, or the name or brace that follows would join its
  // last line. Without a second argument ActiveProcess is an empty section.
  return "\"Registry\"\n{\n\"HKCU\"\n{\n\"Software\"\n{\n\"Valve\"\n{\n\"Steam\"\n{\n" + steam_lines +
         "\"ActiveProcess\"\n{\n" + process_lines + "}\n}\n}\n}\n}\n}\n";
}

// One file's bytes, the question put to it and the expected answer. A reason in python_differs
// also turns the comparison round: the two readers must then disagree.
struct Case {
  std::string what;
  std::string bytes;
  std::string key = steam_key;
  std::string name = "SteamPath";
  // Empty where the reader must find nothing, as for an empty text, a section or a name under
  // another key.
  std::optional<std::string> value;
  // Why the python module gives another answer; empty when both readers agree.
  std::string python_differs = {};
};

// Both tests below run over this list, so a new case needs the right answer for our reader and, if
// python answers otherwise, a reason.
std::vector<Case> forms() {
  const std::string native = "/home/deck/.local/share/Steam";
  const std::string steam = as_steam_writes();
  // Every line end becomes four characters: a blank, a tab and two line ends. Dropping the last
  // four in the case below therefore leaves a text that ends right at its closing brace.
  const std::string spaced = replaced(steam, "\n", " \t\n\n");
  // Some rules show only across cases. Of plain duplicates the first counts; of entries with
  // conditions the [$LINUX] one counts, whether first or last, yet a lone [$WIN32] entry is taken.
  // A file cut at pid has six sections open, and one cut three characters into "2243" ends in an
  // open quote and 22; both must still give SteamPath. Backslashes are doubled once for C++, so
  // four in the source are two in the file and one in the value.
  std::vector<Case> cases = {
      {"as Steam writes it", steam, steam_key, "SteamPath", native},
      {"active user", steam, process_key, "ActiveUser", "12345678"},
      {"keys in another case", steam, "software\\VALVE\\steam\\activeprocess", "activeuser", "12345678"},
      {"CRLF line ends", replaced(steam, "\n", "\r\n"), steam_key, "SteamPath", native},
      {"CR line ends", replaced(steam, "\n", "\r"), process_key, "ActiveUser", "12345678"},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF" + steam, steam_key, "SteamPath", native},
      {"UTF-8 byte order mark, CRLF", "\xEF\xBB\xBF" + replaced(steam, "\n", "\r\n"), process_key, "ActiveUser",
       "12345678"},
      {"UTF-16 little-endian with its mark, CRLF", utf16(replaced(steam, "\n", "\r\n"), true), steam_key, "SteamPath",
       native},
      {"UTF-16 big-endian with its mark", utf16(steam, false), process_key, "ActiveUser", "12345678"},
      {"spaces for tabs, opening braces on the name's line", braces_on_name_lines(replaced(steam, "\t", "  ")),
       steam_key, "SteamPath", native},
      {"lower-case names as some versions write them",
       replaced(replaced(steam, "\"Valve\"", "\"valve\""), "\"Steam\"", "\"steam\""), steam_key, "SteamPath", native},
      {"blank lines, trailing blanks, no final line end", spaced.substr(0, spaced.size() - 4), steam_key, "SteamPath",
       native},
      {"bare tokens",
       "Registry\n{\nHKCU\n{\nSoftware\n{\nValve\n{\nSteam\n{\nSteamPath /home/deck/Steam\nActiveProcess\n{\n"
       "ActiveUser 42\n}\n}\n}\n}\n}\n}\n",
       steam_key, "SteamPath", "/home/deck/Steam"},
      {"bare value with blanks runs to the line's end", by_hand("SteamPath   /home/deck/Jeux Steam  \n"), steam_key,
       "SteamPath", "/home/deck/Jeux Steam"},
      {"bare number", by_hand("", "\"ActiveUser\" 42\n"), process_key, "ActiveUser", "42"},
      {"comment lines and comments after values",
       "// Steam's registry\n" +
           by_hand("  // moved to the big disk\n\"SteamPath\" \"/mnt/jeux/Steam\" // was ~/.steam\n",
                   "\"ActiveUser\"\t\"7\"\t// me\n"),
       process_key, "ActiveUser", "7"},
      {"a line opening with a single slash is a comment",
       by_hand("/ old path below\n\"SteamPath\" \"/mnt/jeux/Steam\"\n"), steam_key, "SteamPath", "/mnt/jeux/Steam"},
      {"escaped quotes and backslashes", by_hand("\"SteamPath\" \"/home/deck/\\\"Steam\\\"\\\\beta\"\n"), steam_key,
       "SteamPath", "/home/deck/\"Steam\"\\beta"},
      {"escaped apostrophe and question mark", by_hand("\"SteamPath\" \"/home/o\\'neil/Steam\\?\"\n"), steam_key,
       "SteamPath", "/home/o'neil/Steam?"},
      {"unknown escape kept", by_hand("\"SteamPath\" \"/home/deck/\\q\"\n"), steam_key, "SteamPath", "/home/deck/\\q"},
      {"escaped name", by_hand("\"Steam\\\"Path\" \"x\"\n\"SteamPath\" \"/s\"\n"), steam_key, "Steam\"Path", "x"},
      {"platform conditions, this system's last",
       by_hand("\"SteamPath\" \"C:\\\\Steam\" [$WIN32]\n"
               "\"SteamPath\" \"/home/deck/Steam\" [$LINUX]\n"),
       steam_key, "SteamPath", "/home/deck/Steam"},
      {"a condition alone is still taken", by_hand("\"SteamPath\" \"/opt/steam\" [$WIN32]\n"), steam_key, "SteamPath",
       "/opt/steam"},
      {"condition after a section's name", replaced(steam, "\"Steam\"\n", "\"Steam\" [$LINUX||$POSIX]\n"), steam_key,
       "SteamPath", native},
      {"stray words after a value",
       by_hand("\"SteamPath\" \"/mnt/Steam\" old copy\n\"language\" \"french\"\n", "\"ActiveUser\" \"9\" x\n"),
       process_key, "ActiveUser", "9"},
      {"empty sections", by_hand("\"Apps\"\n{\n}\n\"Music\" {}\n\"SteamPath\" \"/s\"\n"), steam_key, "SteamPath", "/s"},
      {"a value over several lines", by_hand("\"Note\" \"line one\nline two\"\n\"SteamPath\" \"/s\"\n"), steam_key,
       "SteamPath", "/s"},
      {"an empty text is no value", by_hand("\"SteamPath\" \"\"\n"), steam_key, "SteamPath", std::nullopt},
      {"a section is no value", steam, "Software\\Valve\\Steam", "Apps", std::nullopt},
      {"a value elsewhere is not taken", steam, "Software\\Valve", "SteamPath", std::nullopt},

      // Where the python module answers otherwise, the reason.
      {"a value given twice: the first counts", by_hand("\"SteamPath\" \"/first\"\n\"SteamPath\" \"/second\"\n"),
       steam_key, "SteamPath", "/first",
       "python keeps the last; Steam's own reader and the other Steam files read here take the first"},
      {"this system's condition first",
       by_hand("\"SteamPath\" \"/home/deck/Steam\" [$LINUX]\n"
               "\"SteamPath\" \"C:\\\\Steam\" [$WIN32]\n"),
       steam_key, "SteamPath", "/home/deck/Steam", "python ignores conditions and keeps the last"},
      {"a file cut off while Steam wrote it", steam.substr(0, steam.find("\"pid\"")), steam_key, "SteamPath", native,
       "python refuses an unclosed section; what was written before the cut still holds"},
      {"a value cut off in its quotes", steam.substr(0, steam.find("\"2243\"") + 3), steam_key, "SteamPath", native,
       "python refuses an unclosed quote; the values before it stand"},
      {"a '}' closing nothing", steam + "}\n", steam_key, "SteamPath", native, "python refuses the extra brace"},
      {"sections on one line",
       "\"Registry\" { \"HKCU\" { \"Software\" { \"Valve\" { \"Steam\" { \"SteamPath\" \"/s\" } } } } }", steam_key,
       "SteamPath", "/s", "python skips what follows an opening brace on its line; Steam's reader does not"},
      {"a bare value with characters python's bare tokens lack", by_hand("SteamPath /home/deck/Jeux (2024)\n"),
       steam_key, "SteamPath", "/home/deck/Jeux (2024)", "python stops a bare value at '('"},
  };
  return cases;
}

TEST(SteamRegistryFile, ReadsTheFormsSteamAndEditorsWrite) {
  for (const Case& c : forms()) {
    // Names the case in a failure message, since the checks share one line and the loop goes on
    // after a failed one.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(registry_vdf_value(c.bytes, c.key, c.name), c.value);
  }
}

// The first interpreter that has the vdf module, or nothing.
std::optional<std::string> python_with_vdf() {
  // The system's interpreter is tried before the one on PATH, which may be another installation
  // with modules of its own.
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    const std::string probe = std::string(candidate) + " -c 'import vdf' >/dev/null 2>&1";
    // Zero means that the interpreter started and the import worked; a missing interpreter makes
    // the shell return another status.
    if (std::system(probe.c_str()) == 0) return candidate;
  }
  return std::nullopt;
}

TEST(SteamRegistryFile, AgreesWithThePythonVdfModule) {
  const auto python = python_with_vdf();
  if (!python)
    GTEST_SKIP()
        << "python3 with the vdf module (Debian package python3-vdf) is not installed: nothing to compare with";
  // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
  // directory's name.
  char pattern[] = "/tmp/zelk-vdf-XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const fs::path dir = pattern;
  const std::vector<Case> cases = forms();
  std::string asks;
  // Each ask is one line of JSON, in the order of the cases. The answers are matched to the cases
  // by that order alone, so the script must give one line for each ask.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path file = dir / ("case-" + std::to_string(i) + ".vdf");
    // Binary mode keeps the line ends under test as they are. The unnamed stream closes at the end
    // of the statement, so the file is complete before python opens it.
    std::ofstream(file, std::ios::binary) << cases[i].bytes;
    Json ask = Json::object();
    ask["file"] = file.string();
    ask["key"] = cases[i].key;
    ask["name"] = cases[i].name;
    asks += ask.dump() + "\n";
  }
  { std::ofstream(dir / "asks.jsonl") << asks; }
  // ZELK_SOURCE_DIR has to be a string literal, as it is joined to its neighbours at compile time.
  const std::string command = *python + " " ZELK_SOURCE_DIR "/tests/platform/vdf_reference.py < " +
                              (dir / "asks.jsonl").string() + " > " + (dir / "answers.jsonl").string();
  // One run answers all cases, so a failure here concerns the script as a whole; a file that
  // python refuses should come back as an answer with an error.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream answers(dir / "answers.jsonl");
  std::string line;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(std::getline(answers, line));
    const Json answer = Json::parse(line);
    // Stays empty when python finds no text or refuses the file, which is how a refusal counts as
    // a difference from our value.
    std::optional<std::string> theirs;
    if (answer.contains("value") && answer["value"].is_string()) theirs = answer["value"].get<std::string>();
    const auto ours = registry_vdf_value(c.bytes, c.key, c.name);
    if (c.python_differs.empty()) {
      // Checked apart from the value: a refusal also leaves theirs empty and would pass for
      // agreement in a case that expects nothing.
      EXPECT_FALSE(answer.contains("error")) << answer.dump();
      EXPECT_EQ(ours, theirs) << "python: " << answer.dump();
    } else {
      // A difference that is no longer one should lose its reason.
      EXPECT_NE(ours, theirs) << c.python_differs;
    }
  }
  // With an error code, a failed clean-up neither throws nor fails the test.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace zelk::platform
