// --pick stands in for the native dialog, which zelkctl does not have: the path
// counts as chosen by the user for the rest of this run.
#include <string>

#include "settings/picked.hpp"

void zelkctl_record_pick(const std::string& path) { zelk::settings::record_picked_path(path); }
