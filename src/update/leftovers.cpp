#include "update/leftovers.hpp"

#include <unistd.h>

#include <system_error>

#include "base/files.hpp"

namespace zelk::update {

fs::path old_exe_path(const fs::path& path) {
  fs::path name = path.filename();
  // A root or a path ending in ".." has no file name: ".old" becomes a new last part.
  if (name.empty() || name == ".." || name == ".") return path / ".old";
  std::string old_name = name.native() + ".old";
  fs::path out = path;
  out.replace_filename(old_name);
  return out;
}

fs::path program_folder(const fs::path& exe) {
  fs::path folder = exe.has_parent_path() ? exe.parent_path() : exe;
  if (folder.filename().native() == "release" && folder.has_parent_path() && folder.parent_path() != folder) {
    fs::path parent = folder.parent_path();
    if (parent.has_parent_path() && parent.parent_path() != parent) return parent.parent_path();
  }
  return folder;
}

namespace {

// Full paths of the folder's direct entries whose name (as text) `keep` takes;
// empty when the folder cannot be listed.
template <class Keep>
std::vector<fs::path> entries_where(const fs::path& folder, Keep keep) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (keep(files::path_text(it->path().filename()))) out.push_back(it->path());
  }
  return out;
}

}  // namespace

std::vector<fs::path> files_with_prefix(const fs::path& folder, std::string_view prefix) {
  return entries_where(folder, [prefix](const std::string& name) { return name.starts_with(prefix); });
}

fs::path download_path(const fs::path& exe) {
  fs::path p = exe;
  return p.replace_extension("exe.download");
}

namespace {

constexpr std::string_view old_suffix = ".old";

bool is_set_aside_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

// The atomic writer's temporary name for the executable, of any process.
bool is_program_copy_name(std::string_view name, std::string_view exe_name) {
  const std::string lead = "." + std::string(exe_name) + ".tmp-";
  return name.starts_with(lead) && name.rfind(".tmp-") == lead.size() - 5 && files::atomic_temp_owner(name);
}

}  // namespace

bool is_leftover_name(std::string_view name, std::string_view prefix) {
  if (is_set_aside_name(name, prefix)) return true;
  if (!prefix.ends_with(old_suffix) || prefix.size() == old_suffix.size()) return false;
  const std::string_view exe_name = prefix.substr(0, prefix.size() - old_suffix.size());
  return name == download_path(fs::path(std::string(exe_name))).native() || is_program_copy_name(name, exe_name);
}

std::vector<fs::path> leftover_files(const fs::path& folder, std::string_view prefix) {
  return entries_where(folder, [prefix](const std::string& name) {
    return is_leftover_name(name, prefix) && (!files::atomic_temp_owner(name) || files::is_stale_atomic_temp(name));
  });
}

std::size_t leftovers_pass(const fs::path& folder, std::string_view prefix) {
  std::size_t kept = 0;
  // unlink, not remove: a folder of that name is never deleted, only kept.
  for (const auto& p : leftover_files(folder, prefix))
    if (::unlink(p.c_str()) != 0) ++kept;
  return kept;
}

void leftovers_thread(std::string prefix, fs::path folder, Sleeper& sleeper) {
  for (int pass = 1; pass <= leftover_passes; ++pass) {
    if (leftovers_pass(folder, prefix) == 0) return;
    if (pass < leftover_passes) sleeper.sleep_for(leftover_pause);
  }
}

}  // namespace zelk::update
