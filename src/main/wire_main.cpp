#include "main/works.hpp"

namespace zelk::app {

void wire_main(Works& works, AppHandle& app) {
  (void)works;
  (void)app;
}

}  // namespace zelk::app
