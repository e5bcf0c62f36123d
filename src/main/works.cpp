/*
 * Assembles the table by letting each wiring function fill its own entries in one shared Works.
 */
#include "main/works.hpp"

namespace zelk::app {

Works make_works(AppHandle& app) {
  Works works;
  wire_main(works, app);
  wire_library(works, app);
  wire_steam(works, app);
  wire_notices(works, app);
  wire_themes(works, app);
  wire_account(works, app);
  wire_update(works, app);
  return works;
}

}  // namespace zelk::app
