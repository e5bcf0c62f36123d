#include "main/works.hpp"

namespace zelk::app {

void wire_update(Works& works, AppHandle& app) {
  (void)works;
  (void)app;
}

}  // namespace zelk::app
