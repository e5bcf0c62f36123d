// Process entry of Zelk.
#include <cstdio>

int main() {
  std::fputs("Zelk: the window is not available in this build yet.\n", stderr);
  return 0;
}
