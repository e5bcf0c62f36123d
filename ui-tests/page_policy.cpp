// Prints the content-security policy the app sends with each page path given,
// one line each, so the browser kit serves its pages under the app's own text.
#include <cstdio>

#include "shell/assets.hpp"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::printf("%s\n", zelk::shell::page_policy(argv[i]).c_str());
  return 0;
}
