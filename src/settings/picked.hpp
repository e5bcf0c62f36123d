#pragma once
// Paths the user chose in the native file dialog during this run. The page may
// only name files that stand in this list.
#include <string>

#include "base/result.hpp"

namespace zelk::settings {

void record_picked_path(std::string path);

// Exact byte comparison; fails with "fichier non choisi dans la fenêtre de sélection".
Status check_picked_path(const std::string& path);

}  // namespace zelk::settings
