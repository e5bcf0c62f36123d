#include "main/works.hpp"

namespace zelk::app {

void wire_notices(Works& works, AppHandle& app) {
  (void)works;
  (void)app;
}

}  // namespace zelk::app
