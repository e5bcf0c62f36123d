#include "platform/program_data.hpp"

#include <cstdlib>

namespace zelk::platform {

namespace {

// The innermost "drive_c" folder on the path, by its text alone.
std::optional<std::filesystem::path> drive_c_of(const std::filesystem::path& path, std::filesystem::path* rest) {
  std::filesystem::path prefix;
  std::optional<std::filesystem::path> found;
  std::filesystem::path after;
  for (const auto& part : path) {
    if (found) after /= part;
    prefix /= part;
    if (part == "drive_c" && prefix != part) {
      found = prefix;
      after.clear();
    }
  }
  if (found && rest) *rest = after;
  return found;
}

}  // namespace

std::optional<std::filesystem::path> program_data_folder(const std::filesystem::path& exe) {
  if (const char* v = std::getenv("ProgramData"); v && *v) return std::filesystem::path(v);
  if (auto drive = drive_c_of(exe, nullptr)) return *drive / "ProgramData";
  return std::nullopt;
}

std::optional<std::string> wine_windows_path(const std::filesystem::path& path) {
  std::filesystem::path rest;
  if (!drive_c_of(path, &rest)) return std::nullopt;
  std::string out = "C:";
  for (const auto& part : rest) out += "\\" + part.string();
  if (rest.empty()) out += "\\";
  return out;
}

}  // namespace zelk::platform
