// Process entry of Zelk.
#include <cstdio>

#include "main/process_start.hpp"

int main() {
  auto chores = zelk::app::run_start_chores();
  // The window and its event loop come with the web-view shell; until then the
  // chores are let finish before the process ends.
  chores.join();
  std::fputs("Zelk: the start chores ran; the window is not available in this build yet.\n", stderr);
  return 0;
}
