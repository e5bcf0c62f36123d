#include "platform/folder_stops.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"

namespace zelk::platform {
namespace {

namespace fs = std::filesystem;

// Lexically normal, without a trailing separator ("/a/b/" is "/a/b").
fs::path tidy(const fs::path& path) {
  fs::path p = path.lexically_normal();
  if (!p.has_filename() && p != p.root_path()) p = p.parent_path();
  return p;
}

std::vector<std::string> names_of(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p.relative_path()) out.push_back(part.native());
  return out;
}

fs::path user_home() {
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return tidy(h);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return tidy(found->pw_dir);
  return {};
}

}  // namespace

std::optional<std::uint64_t> folder_device(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_dev);
}

FolderStops::FolderStops(fs::path home, DeviceLookup device)
    : home_(home.empty() ? fs::path() : tidy(home)), device_(std::move(device)) {}

FolderStops FolderStops::for_this_user() { return FolderStops(user_home(), folder_device); }

bool FolderStops::is_stop(const fs::path& folder) const {
  if (!folder.is_absolute()) return false;
  const fs::path p = tidy(folder);
  const std::vector<std::string> names = names_of(p);
  const std::size_t depth = names.size();
  // "/" and the system's own folders right under it (usr, opt, home…), and the
  // shared trees of /usr: no game's folder, and no game's name.
  if (depth <= 1) return true;
  if (names[0] == "usr" && (depth == 2 || (depth == 3 && names[1] == "local"))) return true;

  if (home_.is_absolute()) {
    // The home folder and every folder above it.
    const std::vector<std::string> home_names = names_of(home_);
    if (depth <= home_names.size() && std::equal(names.begin(), names.end(), home_names.begin())) return true;
    // Its hidden folders (~/.local, ~/.wine, ~/.steam…) and ~/.local's own tree,
    // laid out like /usr/local.
    const fs::path parent = p.parent_path();
    if (parent == home_ && names.back().starts_with('.')) return true;
    if (parent == home_ / ".local") return true;
  }
  // Anyone's home.
  if (names[0] == "home" && depth == 2) return true;
  // Removable media and the folders that hold them: /mnt/X, /media/USER/LABEL
  // (or /media/LABEL), /run/media/USER/LABEL.
  if (names[0] == "mnt" && depth <= 2) return true;
  if (names[0] == "media" && depth <= 3) return true;
  if (names[0] == "run" && names[1] == "media" && depth <= 4) return true;

  // A Wine prefix: drive_c is its C:\, and drive_c/users/NAME holds the login name.
  const std::string& name = names[depth - 1];
  const std::string& up = names[depth - 2];
  if (name == "drive_c") return true;
  if (name == "users" && up == "drive_c") return true;
  if (depth >= 3 && up == "users" && names[depth - 3] == "drive_c") return true;
  // A Steam library: its games lie in steamapps/common.
  if (text::ascii_iequals(name, "steamapps")) return true;
  if (text::ascii_iequals(name, "common") && text::ascii_iequals(up, "steamapps")) return true;

  // A mount point: the folder lies on another device than the one above it.
  // ".." is asked of the system, so a folder reached through a link is judged
  // where it really lies.
  if (device_) {
    const auto here = device_(p);
    if (!here) return false;
    const auto above = device_(p / "..");
    if (above && *here != *above) return true;
  }
  return false;
}

}  // namespace zelk::platform
