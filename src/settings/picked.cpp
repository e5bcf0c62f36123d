/*
 * Keeps the chosen paths in one list behind a mutex; a check succeeds only if an identical string
 * was recorded before it.
 */
#include "settings/picked.hpp"

#include <mutex>
#include <vector>

namespace zelk::settings {
namespace {
struct PickedPaths {
  std::mutex mutex;
  std::vector<std::string> paths;
};
// Never deleted, so it stays usable while the program exits.
PickedPaths& picked_paths() {
  static auto* p = new PickedPaths;
  return *p;
}
}  // namespace

void record_picked_path(std::string path) {
  auto& p = picked_paths();
  std::lock_guard lock(p.mutex);
  // Duplicates are kept; they do not change the result of a check.
  p.paths.push_back(std::move(path));
}

Status check_picked_path(const std::string& path) {
  auto& p = picked_paths();
  std::lock_guard lock(p.mutex);
  for (const auto& entry : p.paths)
    if (entry == path) return {};
  return fail("fichier non choisi dans la fenêtre de sélection");
}

}  // namespace zelk::settings
