/*
 * Fills two notice entries: one reports the notice on display, or null, the other sends a sample
 * through the process-wide queue.
 */
#include "main/works.hpp"
#include "notices/notice.hpp"

namespace zelk::app {

void wire_notices(Works& works, AppHandle& app) {
  works.notify_current = []() -> Reply {
    auto notice = notices::current_notice();
    if (!notice) return Json(nullptr);
    return notices::serialize_notice(*notice);
  };
  works.test_notice = [&app]() -> Reply {
    notices::Notice notice;
    notice.heading = notices::notice_title();
    notice.game = "Zelk";
    notice.name = "Succès d’essai";
    notice.score = 20;
    // seq, place and scale keep their defaults here: the queue numbers the notice and fills the
    // other two from the settings just before showing it.
    notices::queue_notice(app, std::move(notice));
    return Json(nullptr);
  };
}

}  // namespace zelk::app
