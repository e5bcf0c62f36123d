// The loopback account server as a program, for zelkctl end to end: prints its
// base address, then serves until its standard input closes.
#include <iostream>
#include <string>

#include "support/account_server.hpp"

int main() {
  zelk::testing::AccountServer server;
  std::cout << server.base() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
