// The works of the launcher settings, of the file dialog and of `open`.
#include <array>

#include "base/text.hpp"
#include "main/works.hpp"
#include "platform/folders.hpp"
#include "platform/show_folder.hpp"
#include "settings/launcher.hpp"
#include "settings/picked.hpp"
#include "themes/files.hpp"

namespace zelk::app {

namespace {

// One row of the picker table: kind is the key the page sends, default_title stands in when the
// page gives no usable title.
struct PickKind {
  const char* kind;
  const char* default_title;
  AppHandle::FileFilter filter;
};

// "exe" also shows the programs of this system: a Linux game is an executable
// file with no extension, a script or an AppImage.
const std::array<PickKind, 2>& pick_kinds() {
  // Built on the first call and never freed, so the reference stays valid for any thread until the
  // process ends.
  static const auto* kinds = new std::array<PickKind, 2>{{
      {"exe", "Le programme du jeu", {"programmes", {"exe", "sh", "AppImage", "x86_64"}, true}},
      {"image", "La couverture du jeu", {"png, jpg, webp, gif", {"png", "jpg", "jpeg", "webp", "gif"}, false}},
  }};
  return *kinds;
}

// Tests code points, not bytes, so a title made only of non-ASCII white space counts as blank too;
// an empty title gives false.
bool has_visible_char(const std::string& title) {
  for (char32_t cp : text::decode_utf8_lossy(title))
    if (!text::is_white_space(cp)) return true;
  return false;
}

// Three outcomes: an error for an unknown kind, null when the dialog returns no file, otherwise
// the path as text.
Reply pick_file_work(AppHandle& app, const std::string& kind, const OptString& title) {
  const PickKind* found = nullptr;
  for (const auto& k : pick_kinds())
    if (kind == k.kind) found = &k;
  if (!found) return fail("type de fichier inconnu : " + kind);
  // A title of two spaces is treated like a missing one and gets the default of the kind.
  const std::string shown = title && has_visible_char(*title) ? *title : std::string(found->default_title);
  auto chosen = app.pick_file(shown, found->filter);
  if (!chosen) return Json(nullptr);
  std::string path = text::lossy_utf8(*chosen);
  // Recorded before the return below, which moves the string away; the record and the page get the
  // same converted text.
  settings::record_picked_path(path);
  return Json(std::move(path));
}

}  // namespace

// The pick_file entry keeps a reference to app, so app must outlive the table and every copy of
// it.
void wire_main(Works& works, AppHandle& app) {
  works.launcher_settings = []() -> Reply {
    auto folder = ZELK_TRY(platform::data_folder());
    return settings::launcher_to_json(settings::load_launcher_settings(folder));
  };
  works.set_launcher_settings = [](settings::Launcher l) -> Reply {
    ZELK_TRY_STATUS(settings::save_launcher_settings(std::move(l)));
    return Json(nullptr);
  };
  works.pick_file = [&app](std::string kind, OptString title) -> Reply { return pick_file_work(app, kind, title); };
  works.open = [](std::string target) -> Reply {
    // Resolved before the target is looked at, so a failure here is reported even for an unknown
    // target.
    auto folder = ZELK_TRY(platform::data_folder());
    if (target != "themes") return fail("cible inconnue : " + target);
    ZELK_TRY_STATUS(themes::open_themes_folder(folder, platform::show_folder));
    return Json(nullptr);
  };
}

}  // namespace zelk::app
