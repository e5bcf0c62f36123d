/*
 * Turns a notice into the JSON object that is sent to the notice window and returned by the
 * notify_current command.
 */
#include "notices/notice.hpp"

#include <cmath>

namespace zelk::notices {

Json serialize_notice(const Notice& notice) {
  Json j = Json::object();
  j["heading"] = notice.heading;
  j["game"] = notice.game;
  j["name"] = notice.name;
  j["score"] = notice.score;
  j["icon_url"] = notice.icon_url ? Json(*notice.icon_url) : Json(nullptr);
  j["mark"] = notice.mark ? Json(*notice.mark) : Json(nullptr);
  j["seq"] = notice.seq;
  j["place"] = notice.place;
  // JSON has no form for NaN or infinity, so such a scale is sent as an explicit null.
  j["scale"] = std::isfinite(notice.scale) ? Json(notice.scale) : Json(nullptr);
  return j;
}

}  // namespace zelk::notices
