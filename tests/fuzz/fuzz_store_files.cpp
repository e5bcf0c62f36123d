// The files that other stores and engines leave beside a game, from untrusted
// bytes: GOG's goggame-*.info, an Epic Games Launcher manifest, Unity's app.info
// and steam_appid.txt. The input's first byte picks which file holds the rest;
// the game lies in a Wine prefix, where the launcher's manifests are looked for.
// No crash; every name candidate is within its length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "fuzz_files.hpp"
#include "platform/folder_stops.hpp"
#include "steam/identify.hpp"

namespace {

namespace fs = std::filesystem;

struct Tree {
  fs::path root;
  fs::path game;       // drive_c/Games/Tower
  fs::path manifests;  // drive_c/ProgramData/Epic/EpicGamesLauncher/Data/Manifests
  fs::path exe;
};

const Tree& tree() {
  static const Tree t = [] {
    Tree made;
    made.root = zelk::fuzz::own_folder("store");
    made.game = made.root / "drive_c" / "Games" / "Tower";
    made.manifests = made.root / "drive_c" / "ProgramData" / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
    made.exe = made.game / "Tower.exe";
    fs::create_directories(made.game / "Tower_Data");
    fs::create_directories(made.manifests);
    std::ofstream(made.exe) << "MZ";
    // Manifests are looked for in the prefix only when no ProgramData is set.
    ::unsetenv("ProgramData");
    return made;
  }();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Tree& t = tree();
  const fs::path files[] = {t.game / "goggame-1207658930.info", t.manifests / "A1B2.item",
                            t.game / "Tower_Data" / "app.info", t.game / "steam_appid.txt"};
  for (const fs::path& f : files) fs::remove(f);
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  zelk::fuzz::put_file(files[data[0] % 4], bytes);

  const zelk::platform::FolderStops stops(t.root, [](const fs::path&) { return std::optional<std::uint64_t>(1); });
  for (const std::string& name : zelk::steam::name_candidates(t.exe, {}, stops))
    if (zelk::text::decode_utf8_lossy(name).size() > zelk::steam::candidate_max_chars) std::abort();
  if (auto app = zelk::steam::steam_appid_near(t.exe); app && (*app == 0 || *app == 480)) std::abort();
  return 0;
}
