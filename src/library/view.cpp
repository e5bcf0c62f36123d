/*
 * Builds the page's rows by joining the library file with what is on disk now (covers,
 * executables) and with two callbacks set by the application. The callbacks sit in one
 * process-wide slot and are copied out under its mutex, so they run with no lock held here. The
 * rows then become JSON, in library order.
 */
#include "library/view.hpp"

#include <sys/stat.h>

#include <mutex>

#include "library/covers.hpp"

namespace zelk::library {
namespace {

struct SourceSlot {
  std::mutex mutex;
  ViewSources sources;
};

SourceSlot& source_slot() {
  static auto* s = new SourceSlot;
  return *s;
}

}  // namespace

void set_view_sources(ViewSources sources) {
  SourceSlot& s = source_slot();
  std::lock_guard lock(s.mutex);
  s.sources = std::move(sources);
}

ViewSources view_sources() {
  SourceSlot& s = source_slot();
  std::lock_guard lock(s.mutex);
  return s.sources;
}

// Anything but a folder counts, even a device or a pipe; a dangling link fails `stat` and gives
// false.
bool is_existing_file(const std::string& path) {
  // A NUL would make the system look at a shorter, other path.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

std::vector<GameView> library_view(const fs::path& data_folder, const ViewSources& sources) {
  std::function<std::uint64_t(const Game&)> seconds_of;
  // Called once, before the loop, so that all rows count from the same copy of the play times.
  if (sources.play_seconds) seconds_of = sources.play_seconds(data_folder);
  std::vector<Game> games = load_library(data_folder);
  std::vector<GameView> views;
  views.reserve(games.size());
  for (Game& g : games) {
    GameView v;
    if (!g.cover.empty()) v.cover_url = cover_page_url(data_folder, g.cover);
    v.found = is_existing_file(g.exe);
    // Ids come from a file that may be edited by hand: one such as "../x" is never passed on, and
    // its row keeps null achievements.
    if (sources.achievement_progress && is_file_safe_id(g.id))
      v.achievements = sources.achievement_progress(data_folder, g.id);
    if (seconds_of) v.seconds = seconds_of(g);
    // The moves empty `g`, so they must stay after the calls above that read its fields.
    v.id = std::move(g.id);
    v.name = std::move(g.name);
    v.exe = std::move(g.exe);
    v.cover = std::move(g.cover);
    v.added = g.added;
    v.last = g.last;
    views.push_back(std::move(v));
  }
  return views;
}

std::vector<GameView> library_view(const fs::path& data_folder) { return library_view(data_folder, view_sources()); }

Json game_view_json(const GameView& v) {
  Json o = Json::object();
  o["id"] = v.id;
  o["name"] = v.name;
  o["exe"] = v.exe;
  o["cover"] = v.cover;
  o["added"] = v.added;
  o["last"] = v.last;
  o["cover_url"] = v.cover_url ? Json(*v.cover_url) : Json(nullptr);
  o["found"] = v.found;
  o["achievements"] = v.achievements ? Json::array({v.achievements->first, v.achievements->second}) : Json(nullptr);
  o["seconds"] = v.seconds;
  return o;
}

Json library_view_json(const std::vector<GameView>& views) {
  Json list = Json::array();
  for (const GameView& v : views) list.push_back(game_view_json(v));
  return list;
}

}  // namespace zelk::library
