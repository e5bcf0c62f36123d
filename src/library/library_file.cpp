#include "library/library_file.hpp"

#include <cerrno>
#include <system_error>

#include "base/errors.hpp"
#include "base/files.hpp"
#include "base/json.hpp"
#include "platform/file_lock.hpp"

namespace zelk::library {
namespace {

std::mutex& library_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

// Hand-edited files can be anything; the cap only keeps a hostile one from
// exhausting memory (a real library is a few kilobytes).
constexpr std::size_t library_read_limit = 32u << 20;

Result<std::string> read_string(const Json& v, const char* key) {
  if (!v.is_string()) return fail(std::string(key) + " : " + invalid_type_text(v, "a string"));
  return v.get<std::string>();
}

Result<std::uint64_t> read_u64(const Json& v, const char* key) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return fail(std::string(key) + " : " + invalid_type_text(v, "u64"));
}

Result<Game> read_game(const Json& v) {
  Game g;
  if (v.is_array()) {
    if (v.size() > 6) return fail("too many fields in a game");
    if (v.size() > 0) g.id = ZELK_TRY(read_string(v[0], "id"));
    if (v.size() > 1) g.name = ZELK_TRY(read_string(v[1], "name"));
    if (v.size() > 2) g.exe = ZELK_TRY(read_string(v[2], "exe"));
    if (v.size() > 3) g.cover = ZELK_TRY(read_string(v[3], "cover"));
    if (v.size() > 4) g.added = ZELK_TRY(read_u64(v[4], "added"));
    if (v.size() > 5) g.last = ZELK_TRY(read_u64(v[5], "last"));
    return g;
  }
  if (!v.is_object()) return fail(invalid_type_text(v, "struct Game"));
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& k = it.key();
    if (k == "id") g.id = ZELK_TRY(read_string(*it, "id"));
    else if (k == "name") g.name = ZELK_TRY(read_string(*it, "name"));
    else if (k == "exe") g.exe = ZELK_TRY(read_string(*it, "exe"));
    else if (k == "cover") g.cover = ZELK_TRY(read_string(*it, "cover"));
    else if (k == "added") g.added = ZELK_TRY(read_u64(*it, "added"));
    else if (k == "last") g.last = ZELK_TRY(read_u64(*it, "last"));
  }
  return g;
}

Result<std::vector<Game>> read_games(const Json& v) {
  if (!v.is_array()) return fail("games : " + invalid_type_text(v, "a sequence"));
  std::vector<Game> games;
  games.reserve(v.size());
  for (const Json& g : v) games.push_back(ZELK_TRY(read_game(g)));
  return games;
}

enum class ReadState { ok, missing, unreadable };

struct Loaded {
  ReadState state = ReadState::missing;
  std::vector<Game> games;
  std::string cause;     // for unreadable
  bool damaged = false;  // unreadable because the bytes are no library
};

// Only a holder of the lock sets a damaged file aside: a reader that did so could
// move away a file that a writer in another process has just made good.
Loaded read_library(const fs::path& data_folder, bool set_damaged_aside) {
  fs::path path = library_path(data_folder);
  auto bytes = files::read_file(path, library_read_limit);
  if (!bytes) {
    if (bytes.error().not_found()) return {};
    if (bytes.error().code != EFBIG) return Loaded{ReadState::unreadable, {}, bytes.error().text()};
    // Too large to be ours: treat as damaged below, keeping it aside.
  }
  if (bytes) {
    auto games = parse_library(*bytes);
    if (games) return Loaded{ReadState::ok, std::move(*games), {}};
  }
  if (!set_damaged_aside) return Loaded{ReadState::unreadable, {}, "damaged", true};
  // Keep what the user had; the next save then starts a fresh file.
  auto aside = files::set_aside(path, damaged_library_file_name);
  if (!aside) return Loaded{ReadState::unreadable, {}, aside.error()};
  return {};
}

}  // namespace

fs::path library_folder(const fs::path& data_folder) { return data_folder / "zelk-library"; }
fs::path library_path(const fs::path& data_folder) { return library_folder(data_folder) / library_file_name; }

struct LibraryLock::Held {
  fs::path data_folder;
  platform::FileLock lock;
};

LibraryLock::LibraryLock() : lock_(library_mutex()) {}
// The file locks go before the mutex, so that no thread of ours waits on a file
// lock still held by this one.
LibraryLock::~LibraryLock() { held_.clear(); }

Status LibraryLock::hold(const fs::path& data_folder) const {
  for (const Held& h : held_) {
    if (h.data_folder == data_folder) return {};
  }
  std::error_code ec;
  fs::create_directories(data_folder, ec);
  if (ec) return fail(os_error_text(ec.value()));
  platform::FileLock lock = ZELK_TRY(platform::FileLock::acquire(data_folder / library_lock_file_name));
  held_.push_back(Held{data_folder, std::move(lock)});
  return {};
}

Result<std::vector<Game>> parse_library(std::string_view bytes) {
  Json root = ZELK_TRY(parse_json(bytes));
  if (root.is_array()) {
    if (root.size() > 1) return fail("too many fields in the library");
    if (root.empty()) return std::vector<Game>{};
    return read_games(root[0]);
  }
  if (!root.is_object()) return fail(invalid_type_text(root, "struct Stored"));
  std::vector<Game> games;
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (it.key() == "games") games = ZELK_TRY(read_games(*it));
  }
  return games;
}

std::string library_text(const std::vector<Game>& games) {
  Json list = Json::array();
  for (const Game& g : games) {
    Json o = Json::object();
    o["id"] = g.id;
    o["name"] = g.name;
    o["exe"] = g.exe;
    o["cover"] = g.cover;
    o["added"] = g.added;
    o["last"] = g.last;
    list.push_back(std::move(o));
  }
  Json root = Json::object();
  root["games"] = std::move(list);
  // Strings reach here valid (parsed or decoded JSON); replace guards the rest.
  return root.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::vector<Game> load_library(const LibraryLock& lock, const fs::path& data_folder) {
  // Without the file lock, read as any reader does and leave the file be.
  const bool held = lock.hold(data_folder).has_value();
  return std::move(read_library(data_folder, held).games);
}

std::vector<Game> load_library(const fs::path& data_folder) {
  // Each save replaces the file in one step: a reader needs no lock.
  return std::move(read_library(data_folder, false).games);
}

Result<std::vector<Game>> load_library_for_change(const LibraryLock& lock, const fs::path& data_folder) {
  if (auto held = lock.hold(data_folder); !held) return fail("bibliothèque illisible : " + held.error());
  Loaded l = read_library(data_folder, true);
  if (l.state == ReadState::unreadable) return fail("bibliothèque illisible : " + l.cause);
  return std::move(l.games);
}

std::optional<files::UnreadFile> library_unread(const fs::path& data_folder) {
  const fs::path path = library_path(data_folder);
  Loaded l = read_library(data_folder, false);
  if (l.state == ReadState::unreadable) {
    if (!l.damaged) return files::UnreadFile{path, std::nullopt, false};
    return files::UnreadFile{path, files::next_set_aside(path, damaged_library_file_name), false};
  }
  if (!l.games.empty()) return std::nullopt;
  auto copy = files::last_set_aside(path, damaged_library_file_name);
  if (!copy) return std::nullopt;
  return files::UnreadFile{path, std::move(*copy), true};
}

Status save_library(const LibraryLock& lock, const fs::path& data_folder, const std::vector<Game>& games) {
  ZELK_TRY_STATUS(lock.hold(data_folder));
  std::error_code ec;
  fs::create_directories(library_folder(data_folder), ec);
  if (ec) return fail(os_error_text(ec.value()));
  return files::write_file_atomic(library_path(data_folder), library_text(games));
}

Status save_library(const fs::path& data_folder, const std::vector<Game>& games) {
  LibraryLock lock;
  return save_library(lock, data_folder, games);
}

}  // namespace zelk::library
