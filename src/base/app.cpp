/*
 * Decides which files a dialog filter shows and which event names are valid, from the arguments
 * alone except for one stat of the file.
 */
#include "base/app.hpp"

#include <sys/stat.h>

#include "base/text.hpp"

namespace zelk {

bool file_filter_accepts(const AppHandle::FileFilter& filter, const std::string& path) {
  std::string_view name(path);
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // The folder part is cut off first, so a dot in it cannot count: "/a.d/run" has no extension,
  // "x.tar.gz" has "gz".
  if (auto dot = name.rfind('.'); dot != std::string_view::npos) {
    std::string_view ext = name.substr(dot + 1);
    for (const auto& e : filter.extensions)
      if (text::ascii_iequals(ext, e)) return true;
  }
  if (!filter.executables) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace zelk
