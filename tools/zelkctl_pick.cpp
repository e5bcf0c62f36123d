// --pick stands in for the native dialog, which zelkctl does not have.
#include <string>

void zelkctl_record_pick(const std::string& path) { (void)path; }
