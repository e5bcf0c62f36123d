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

std::vector<fs::path> files_with_prefix(const fs::path& folder, std::string_view prefix) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = files::path_text(it->path().filename());
    if (name.starts_with(prefix)) out.push_back(it->path());
  }
  return out;
}

bool is_leftover_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

std::vector<fs::path> leftover_files(const fs::path& folder, std::string_view prefix) {
  std::vector<fs::path> out;
  for (auto& p : files_with_prefix(folder, prefix))
    if (is_leftover_name(files::path_text(p.filename()), prefix)) out.push_back(std::move(p));
  return out;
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
