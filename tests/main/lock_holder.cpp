// A second process on a data folder, for the tests: takes one of the folder's
// locks as the program does, says "held", and keeps it until its input closes.
//   zelk_lock_holder workers|library DATA_FOLDER
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "library/library_file.hpp"
#include "main/startup.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string kind = argv[1];
  const std::filesystem::path data = argv[2];
  zelk::library::LibraryLock library_lock;
  zelk::Status held;
  if (kind == "workers") held = zelk::app::hold_data_ownership(data);
  else if (kind == "library") held = library_lock.hold(data);
  else return 2;
  if (!held) {
    std::printf("failed: %s\n", held.error().c_str());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char c;
  while (::read(0, &c, 1) > 0) {
  }
  return 0;
}
