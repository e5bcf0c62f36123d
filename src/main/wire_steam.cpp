#include "main/works.hpp"

namespace zelk::app {

void wire_steam(Works& works, AppHandle& app) {
  (void)works;
  (void)app;
}

}  // namespace zelk::app
