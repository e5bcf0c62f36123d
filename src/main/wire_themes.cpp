/*
 * Fills the two theme entries, turning the results of the themes module into JSON and passing its
 * errors on.
 */
#include "main/works.hpp"
#include "themes/list.hpp"
#include "themes/sheet.hpp"

namespace zelk::app {

void wire_themes(Works& works, AppHandle& app) {
  (void)app;
  works.themes = []() -> Reply {
    auto ids = ZELK_TRY(themes::theme_choices());
    Json reply = Json::array();
    // Ids a and b become [{"id":"a"},{"id":"b"}]; no ids give an empty array, not null.
    for (auto& id : ids) reply.push_back(Json::object({{"id", std::move(id)}}));
    return reply;
  };
  works.theme_css = []() -> Reply {
    auto sheet = ZELK_TRY(themes::load_theme_css());
    if (!sheet) return Json(nullptr);
    return themes::theme_sheet_to_json(*sheet);
  };
}

}  // namespace zelk::app
