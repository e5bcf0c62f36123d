// The climb from a game's executable up through its folders, as the play-time
// folder guess and the Steam name candidates both make it, on Linux layouts.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_stops.hpp"
#include "playtime/detection.hpp"
#include "playtime/store.hpp"
#include "steam/identify.hpp"
#include "support/temp_home.hpp"

namespace zelk::steam {
namespace {

namespace fs = std::filesystem;

// Devices as a test lays them out: each listed folder is the root of a device of
// its own; everything else lies on device 1.
platform::DeviceLookup devices(std::map<fs::path, std::uint64_t> mounts) {
  return [mounts = std::move(mounts)](const fs::path& path) -> std::optional<std::uint64_t> {
    fs::path p = path.lexically_normal();
    if (!p.has_filename() && p != p.root_path()) p = p.parent_path();
    std::uint64_t dev = 1;
    std::size_t best = 0;
    for (const auto& [root, id] : mounts) {
      auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
      const auto size = static_cast<std::size_t>(std::distance(root.begin(), root.end()));
      if (r == root.end() && size > best) {
        best = size;
        dev = id;
      }
    }
    return dev;
  };
}

// "~" stands for the home folder.
std::string expand(const fs::path& home, const std::string& path) {
  return path.starts_with("~") ? home.string() + path.substr(1) : path;
}

TEST(FolderClimb, LinuxLayouts) {
  testing::TempHome home;
  home.set_env("ProgramData", std::nullopt);
  const fs::path h = home.root();
  const platform::FolderStops stops(h, devices({{h / "Disks/ssd", 2}, {h / "Disks/ssd/Bound", 3}}));

  struct Row {
    const char* exe;
    std::optional<std::string> folder;  // the guess, as the path is written
    std::vector<std::string> names;     // the folder-name candidates
  };
  // Executables are named "ab": too short a name to be a candidate itself.
  const std::vector<Row> rows = {
      // Home: a folder of the user's is a game's; home and above never are.
      {"~/Blue Fox/ab.exe", "~/Blue Fox", {"Blue Fox"}},
      {"~/ab.exe", std::nullopt, {}},
      {"~/Bin/ab", std::nullopt, {}},
      {"~/Desktop/ab.sh", std::nullopt, {}},
      // Hidden folders and ~/.local's own tree.
      {"~/.local/bin/ab", std::nullopt, {}},
      {"~/.local/share/ab", std::nullopt, {}},
      {"~/.local/share/Foo Game/bin/ab", "~/.local/share/Foo Game", {"Foo Game"}},
      {"~/.config/ab", std::nullopt, {}},
      // A Wine prefix: drive_c is its C:\, and the prefix's profile folder bears the login name.
      {"~/.wine/drive_c/ab.exe", std::nullopt, {}},
      {"~/.wine/drive_c/windows/ab.exe", std::nullopt, {}},
      {"~/.wine/drive_c/Blue Fox/ab.exe", "~/.wine/drive_c/Blue Fox", {"Blue Fox"}},
      {"~/.wine/drive_c/Program Files/ab.exe", std::nullopt, {}},
      {"~/.wine/drive_c/users/alice/ab.exe", std::nullopt, {}},
      {"~/.wine/drive_c/users/alice/Blue Fox/ab.exe", "~/.wine/drive_c/users/alice/Blue Fox", {"Blue Fox"}},
      {"~/Prefixes/Fox/drive_c/Blue Fox/Win64/ab.exe", "~/Prefixes/Fox/drive_c/Blue Fox", {"Blue Fox"}},
      // Steam libraries, Proton prefixes among them.
      {"~/.local/share/Steam/steamapps/common/Blue Fox/bin/ab",
       "~/.local/share/Steam/steamapps/common/Blue Fox",
       {"Blue Fox"}},
      {"~/.local/share/Steam/steamapps/compatdata/4000/pfx/drive_c/Red Owl/ab.exe",
       "~/.local/share/Steam/steamapps/compatdata/4000/pfx/drive_c/Red Owl",
       {"Red Owl"}},
      // Mount points: a disk's root is a drive root, wherever it is mounted.
      {"~/Disks/ssd/ab.exe", std::nullopt, {}},
      {"~/Disks/ssd/Bin/ab.exe", std::nullopt, {}},
      {"~/Disks/ssd/Blue Fox/ab.exe", "~/Disks/ssd/Blue Fox", {"Blue Fox"}},
      {"~/Disks/ssd/Bound/Red Owl/ab.exe", "~/Disks/ssd/Bound/Red Owl", {"Red Owl"}},
      // Removable media, known by their place even where no device says so.
      {"/media/alice/USB KEY/ab.exe", std::nullopt, {}},
      {"/media/alice/USB KEY/Blue Fox/ab.exe", "/media/alice/USB KEY/Blue Fox", {"Blue Fox"}},
      {"/media/CDROM/ab.exe", std::nullopt, {}},
      {"/run/media/alice/USB KEY/ab.exe", std::nullopt, {}},
      {"/run/media/alice/USB KEY/Blue Fox/ab.exe", "/run/media/alice/USB KEY/Blue Fox", {"Blue Fox"}},
      {"/mnt/ssd/ab.exe", std::nullopt, {}},
      {"/mnt/ssd/Blue Fox/ab.exe", "/mnt/ssd/Blue Fox", {"Blue Fox"}},
      // Someone else's home, and the system's own folders.
      {"/home/bob/ab.exe", std::nullopt, {}},
      {"/home/bob/Blue Fox/ab.exe", "/home/bob/Blue Fox", {"Blue Fox"}},
      {"/opt/ab", std::nullopt, {}},
      {"/opt/Blue Fox/ab", "/opt/Blue Fox", {"Blue Fox"}},
      {"/usr/local/bin/ab", std::nullopt, {}},
      {"/usr/local/games/Blue Fox/ab", "/usr/local/games/Blue Fox", {"Blue Fox"}},
      {"/usr/games/ab", std::nullopt, {}},
  };
  for (const Row& row : rows) {
    const std::string exe = expand(h, row.exe);
    if (std::string_view(row.exe).starts_with("~")) testing::write_file(exe, "");
    std::optional<std::string> want;
    if (row.folder) want = playtime::normalise_path(expand(h, *row.folder)) + "\\";
    EXPECT_EQ(playtime::guess_game_folder(exe, stops), want) << row.exe;
    EXPECT_EQ(name_candidates(exe, {}, stops), row.names) << row.exe;
  }
}

// The issue's own case: nothing of /home/alice leaves the machine as a name.
TEST(FolderClimb, TheLoginNameIsNeverAName) {
  const platform::FolderStops stops("/home/alice/", devices({}));
  EXPECT_EQ(name_candidates("/home/alice/Blue Fox/bf.exe", {}, stops), (std::vector<std::string>{"Blue Fox"}));
  EXPECT_EQ(name_candidates("/home/alice/.wine/drive_c/users/alice/Documents/Blue Fox/bf.exe", {}, stops),
            (std::vector<std::string>{"Blue Fox"}));
  EXPECT_EQ(name_candidates("/home/alice/.wine/drive_c/users/alice/Fox Den/bf.exe", {}, stops),
            (std::vector<std::string>{"Fox Den"}));
  EXPECT_EQ(playtime::guess_game_folder("/home/alice/Blue Fox/bf.exe", stops), "\\home\\alice\\blue fox\\");
  // Windows paths keep their own rules.
  EXPECT_EQ(playtime::guess_game_folder("C:\\Users\\alice\\x.exe", stops), std::nullopt);
  EXPECT_EQ(playtime::guess_game_folder("D:\\Blue Fox\\x.exe", stops), "d:\\blue fox\\");
}

TEST(FolderStops, TheUsersHomeAndRelativePaths) {
  testing::TempHome home;
  const auto mine = platform::FolderStops::for_this_user();
  EXPECT_EQ(mine.home(), home.root());
  EXPECT_TRUE(mine.is_stop(home.root()));
  EXPECT_TRUE(mine.is_stop(home.root().string() + "/"));
  EXPECT_TRUE(mine.is_stop(home.root().parent_path()));
  EXPECT_TRUE(mine.is_stop(home.root() / ".steam"));
  EXPECT_FALSE(mine.is_stop(home.root() / "Blue Fox"));
  EXPECT_FALSE(mine.is_stop(home.root() / ".steam/steam"));
  EXPECT_FALSE(mine.is_stop("drive_c"));
  EXPECT_FALSE(mine.is_stop("Blue Fox"));
  // A home that is not a full path is asked of the password database instead.
  home.set_env("HOME", "relative/home");
  const fs::path asked = platform::FolderStops::for_this_user().home();
  EXPECT_TRUE(asked.empty() || asked.is_absolute()) << asked;
}

// Real devices: /dev/shm is a file system of its own on most machines.
TEST(FolderStops, RealMountPoint) {
  const fs::path shm = "/dev/shm";
  const auto here = platform::folder_device(shm);
  const auto above = platform::folder_device(shm / "..");
  if (!here || !above || *here == *above) GTEST_SKIP() << "/dev/shm is no mount point of its own here";
  testing::TempHome home;
  home.set_env("ProgramData", std::nullopt);
  std::string tmpl = (shm / "zelk-climb-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path disk = tmpl;
  const auto stops = platform::FolderStops::for_this_user();
  EXPECT_TRUE(stops.is_stop(shm));
  EXPECT_FALSE(stops.is_stop(disk));
  EXPECT_EQ(playtime::guess_game_folder((shm / "ab.exe").string()), std::nullopt);
  for (const auto& name : name_candidates(disk / "Blue Fox/ab.exe", {})) EXPECT_NE(name, "shm");

  // A game folder that is a link onto the other disk is a game's folder, not a mount point.
  testing::write_file(disk / "Blue Fox/ab.exe", "");
  fs::create_directory_symlink(disk / "Blue Fox", home.root() / "Blue Fox");
  EXPECT_FALSE(stops.is_stop(home.root() / "Blue Fox"));
  EXPECT_EQ(playtime::guess_game_folder((home.root() / "Blue Fox/ab.exe").string()),
            playtime::normalise_path((home.root() / "Blue Fox").string()) + "\\");
  EXPECT_EQ(name_candidates(home.root() / "Blue Fox/ab.exe", {}), (std::vector<std::string>{"Blue Fox"}));
  fs::remove_all(disk);
}

}  // namespace
}  // namespace zelk::steam
