// The works of the two update commands. After a successful install the program
// ends: the event loop is asked to stop, and the watchdog ends the process three
// seconds later whatever the loop does.
#include "main/works.hpp"
#include "update/commands.hpp"
#include "update/settings.hpp"

namespace zelk::app {

void wire_update(Works& works, AppHandle& app) {
  works.update_check = []() -> Reply {
    auto offer = ZELK_TRY(update::update_check(update::active_settings()));
    return update::offer_to_json(offer);
  };
  works.update_install = [&app]() -> Reply {
    ZELK_TRY_STATUS(update::update_install(update::active_settings()));
    update::finish_install(app);
    return Json(nullptr);
  };
}

}  // namespace zelk::app
