// The tracker as the running program starts it: the real clock, the machine's
// processes and the notice queue.
#include "base/clock.hpp"
#include "notices/notice.hpp"
#include "platform/processes.hpp"
#include "playtime/tracker.hpp"

namespace zelk::playtime {

void track_playtime(AppHandle& app, const fs::path& data_folder) {
  track_playtime(app, data_folder, system_clock(), real_sleeper(), platform::system_processes(),
                 [&app](notices::Notice notice) { notices::queue_notice(app, std::move(notice)); });
}

void playtime_thread(AppHandle& app, fs::path data_folder) { track_playtime(app, data_folder); }

}  // namespace zelk::playtime
