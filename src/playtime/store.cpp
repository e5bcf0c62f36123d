/*
 * Turns play records into JSON text and back, and keeps them in one file under the data folder.
 * Reads go through read_play_store, which sorts the outcome into ok, missing, damaged or
 * unreadable; load_play_store acts on that under the library lock, while play_store and
 * play_store_unread take no such lock. Saving leaves the copy in memory alone: play_store gives
 * what publish_play_store last put there, and goes to the disk only before the first publish.
 * Parsing is all or nothing: one known field of a wrong type makes the whole file count as
 * damaged.
 */
#include "playtime/store.hpp"

#include <cerrno>
#include <limits>
#include <mutex>

#include "base/errors.hpp"
#include "base/files.hpp"
#include "base/json.hpp"
#include "base/text.hpp"

namespace zelk::playtime {
namespace {

Result<std::uint64_t> read_u64(const Json& v, std::string_view what) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // A number held as signed passes when it is not negative; a fraction such as 3.0 is refused,
  // being no integer type.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return fail(std::string(what) + " : " + invalid_type_text(v, "u64"));
}

Result<std::vector<std::int64_t>> read_days(const Json& v) {
  if (!v.is_array()) return fail("days : " + invalid_type_text(v, "a sequence"));
  std::vector<std::int64_t> out;
  out.reserve(v.size());
  for (const auto& d : v) {
    // is_number_integer() holds for unsigned values too: test those first.
    if (d.is_number_unsigned()) {
      // Above INT64_MAX the cast below would turn the day into a negative one.
      if (d.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return fail("days : " + invalid_type_text(d, "i64"));
      out.push_back(static_cast<std::int64_t>(d.get<std::uint64_t>()));
    } else if (d.is_number_integer()) {
      out.push_back(d.get<std::int64_t>());
    } else {
      return fail("days : " + invalid_type_text(d, "i64"));
    }
  }
  return out;
}

// Keys are decimal texts of 0..=4294967295, digits only.
Result<std::map<std::uint32_t, std::uint64_t>> read_unlocked(const Json& v) {
  if (!v.is_object()) return fail("unlocked : " + invalid_type_text(v, "a map"));
  std::map<std::uint32_t, std::uint64_t> out;
  for (const auto& [key, value] : v.items()) {
    if (key.empty()) return fail("unlocked : empty key");
    std::uint64_t n = 0;
    for (char c : key) {
      if (c < '0' || c > '9') return fail("unlocked : key " + Json(key).dump() + " is not a number");
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
      // Checked after each digit, so n is at most 4294967295 before the next one and n * 10 + 9
      // stays far inside 64 bits, however long the key.
      if (n > std::numeric_limits<std::uint32_t>::max())
        return fail("unlocked : key " + Json(key).dump() + " out of range");
    }
    // Keys that differ as text can be the same number: "7" and "07" both land on 7, and the later
    // one wins.
    out[static_cast<std::uint32_t>(n)] = ZELK_TRY(read_u64(value, "unlocked"));
  }
  return out;
}

// Unknown keys are skipped and absent ones keep the defaults of Play, so a record with fewer or
// more fields still loads.
Result<Play> read_play(const Json& v) {
  if (!v.is_object()) return fail("games : " + invalid_type_text(v, "struct Play"));
  Play play;
  for (const auto& [key, value] : v.items()) {
    if (key == "seconds") play.seconds = ZELK_TRY(read_u64(value, "seconds"));
    else if (key == "last") play.last = ZELK_TRY(read_u64(value, "last"));
    else if (key == "days") play.days = ZELK_TRY(read_days(value));
    else if (key == "unlocked") play.unlocked = ZELK_TRY(read_unlocked(value));
  }
  return play;
}

// The members of an object built from a map, whose keys are distinct and in order
// already: they are appended as they come, not looked up one by one (a look-up is
// a walk of the members written so far).
auto& object_members(Json& object) {
  // The cast reaches the plain emplace_back of the underlying container, which does not check for
  // a key already there. The caller must therefore bring distinct keys, and be done with the
  // reference before it moves the object away.
  return static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
}

Json unlocked_json(const std::map<std::uint32_t, std::uint64_t>& unlocked) {
  Json out = Json::object();
  auto& members = object_members(out);
  members.reserve(unlocked.size());
  for (const auto& [id, at] : unlocked) members.emplace_back(std::to_string(id), at);
  return out;
}

// A repeated key is refused in every object of the store except the games map
// (the later record wins there) and the values of keys we skip.
JsonReadOptions store_read_options(std::shared_ptr<std::vector<std::string>> path) {
  JsonReadOptions options;
  options.refuse_duplicate = [path](std::size_t depth, const std::string& key) {
    auto& keys = *path;
    if (keys.size() < depth) keys.resize(depth);
    // The path is built from the calls themselves: each key overwrites the slot of its depth.
    // Slots deeper than the current key may be left from an earlier branch, so the cases below
    // look only at shallower ones. For a key "7" in the unlocked map of game "a", the slots are
    // games, a, unlocked, 7: depth 4, a repeat is refused.
    keys[depth - 1] = key;
    switch (depth) {
      case 1:
        return true;
      case 2:
        return keys[0] == "unlocked";
      case 3:
        return keys[0] == "games";
      case 4:
        return keys[0] == "games" && keys[2] == "unlocked";
      default:
        return false;
    }
  };
  return options;
}

// The store stays empty until the first publish; the mutex guards it.
struct Cache {
  std::mutex mutex;
  std::optional<Store> store;
};

Cache& cache() {
  // Never deleted, so a thread still running while the program exits can go on using it.
  static auto* c = new Cache;
  return *c;
}

// A store file past this size is no store this program wrote.
constexpr std::size_t store_read_limit = 64u << 20;

}  // namespace

fs::path play_store_path(const fs::path& data_folder) { return data_folder / "zelk-library" / play_file_name; }

// Gives one spelling per path: "C:/Games/Foo.exe" becomes "c:\games\foo.exe". Stored records are
// found by this text, so a change here would cut games off from the records they already have.
std::string normalise_path(std::string_view path) {
  std::string s(path);
  for (char& c : s)
    if (c == '/') c = '\\';
  return text::to_lower_full(s);
}

// The id of a game without an executable is used as it stands, not normalised.
std::string play_key(const library::Game& game) { return game.exe.empty() ? game.id : normalise_path(game.exe); }

std::string store_text(const Store& store) {
  Json games = Json::object();
  auto& members = object_members(games);
  members.reserve(store.games.size());
  for (const auto& [key, play] : store.games) {
    Json p = Json::object();
    p["seconds"] = play.seconds;
    p["last"] = play.last;
    p["days"] = play.days;
    p["unlocked"] = unlocked_json(play.unlocked);
    members.emplace_back(key, std::move(p));
  }
  Json root = Json::object();
  root["games"] = std::move(games);
  root["days"] = store.days;
  root["found_again"] = store.found_again;
  root["unlocked"] = unlocked_json(store.unlocked);
  return write_json(root);
}

Result<Store> parse_store(std::string_view bytes) {
  auto path = std::make_shared<std::vector<std::string>>();
  // The key path belongs to this one parse; slots kept from another document would mislead the
  // duplicate test.
  Json root = ZELK_TRY(parse_json(bytes, store_read_options(path)));
  if (!root.is_object()) return fail(invalid_type_text(root, "struct Store"));
  Store store;
  for (const auto& [key, value] : root.items()) {
    if (key == "games") {
      if (!value.is_object()) return fail("games : " + invalid_type_text(value, "a map"));
      for (const auto& [game, record] : value.items()) store.games[game] = ZELK_TRY(read_play(record));
    } else if (key == "days") {
      store.days = ZELK_TRY(read_days(value));
    } else if (key == "found_again") {
      if (!value.is_boolean()) return fail("found_again : " + invalid_type_text(value, "a boolean"));
      store.found_again = value.get<bool>();
    } else if (key == "unlocked") {
      store.unlocked = ZELK_TRY(read_unlocked(value));
    }
  }
  return store;
}

namespace {

// Damaged means the bytes were had but are no store; unreadable means they could not be had, so
// the file may still be good and is left in place.
enum class StoreRead { ok, missing, damaged, unreadable };

struct ReadStore {
  StoreRead state = StoreRead::missing;
  Store store;
  std::string cause;  // for unreadable
};

ReadStore read_play_store(const fs::path& data_folder) {
  auto bytes = files::read_file(play_store_path(data_folder), store_read_limit);
  if (!bytes) {
    if (bytes.error().not_found()) return {};
    // Too large to be ours: damaged, like bytes that do not parse.
    if (bytes.error().code == EFBIG) return {StoreRead::damaged, {}, {}};
    return {StoreRead::unreadable, {}, bytes.error().text()};
  }
  auto store = parse_store(*bytes);
  if (!store) return {StoreRead::damaged, {}, {}};
  return {StoreRead::ok, std::move(*store), {}};
}

}  // namespace

Result<Store> load_play_store(const fs::path& data_folder) {
  // Nothing stored yet: no lock file is made for it either.
  std::error_code ec;
  // Only a clear "no such folder" ends here; when the test itself fails, the locked read below
  // decides.
  if (!fs::exists(play_store_path(data_folder).parent_path(), ec) && !ec) return Store{};
  library::LibraryLock lock;
  if (auto held = lock.hold(data_folder); !held) return fail("temps de jeu illisible : " + held.error());
  ReadStore read = read_play_store(data_folder);
  switch (read.state) {
    case StoreRead::ok:
      return std::move(read.store);
    case StoreRead::missing:
      return Store{};
    case StoreRead::unreadable:
      return fail("temps de jeu illisible : " + read.cause);
    case StoreRead::damaged:
      break;
  }
  // Set the damaged file aside so that the next save cannot erase it.
  auto aside = files::set_aside(play_store_path(data_folder), play_damaged_file_name);
  // An error rather than an empty store: the damaged file is still in place, and a caller given an
  // empty store could save over it.
  if (!aside) return fail("temps de jeu illisible : " + aside.error());
  return Store{};
}

bool save_play_store(const fs::path& data_folder, const Store& store) {
  const std::string bytes = store_text(store);
  library::LibraryLock lock;
  if (!lock.hold(data_folder)) return false;
  std::error_code ec;
  // The error code is not looked at: without the folder, the write below fails and gives false.
  fs::create_directories(play_store_path(data_folder).parent_path(), ec);
  return files::write_file_atomic(play_store_path(data_folder), bytes).has_value();
}

void publish_play_store(const Store& store) {
  // Copied before the lock is taken, so that readers do not wait for it.
  Store copy = store;
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  c.store = std::move(copy);
}

Store play_store(const fs::path& data_folder) {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  if (c.store) return *c.store;
  // Missing, damaged and unreadable all give an empty store here. The result is not kept, so each
  // call before the first publish reads the file again, with the mutex held.
  return std::move(read_play_store(data_folder).store);
}

std::optional<files::UnreadFile> play_store_unread(const fs::path& data_folder) {
  const fs::path path = play_store_path(data_folder);
  ReadStore read = read_play_store(data_folder);
  if (read.state == StoreRead::unreadable) return files::UnreadFile{path, std::nullopt, false};
  if (read.state == StoreRead::damaged)
    return files::UnreadFile{path, files::next_set_aside(path, play_damaged_file_name), false};
  // A store that has games again ends the report on an older set-aside copy; a missing or empty
  // one lets it through.
  if (!read.store.games.empty()) return std::nullopt;
  auto copy = files::last_set_aside(path, play_damaged_file_name);
  if (!copy) return std::nullopt;
  return files::UnreadFile{path, std::move(*copy), true};
}

Play play_record(const std::map<std::string, Play>& games, const library::Game& game) {
  auto it = games.find(play_key(game));
  // Looked up with find, so asking about a game never played adds no record.
  return it == games.end() ? Play{} : it->second;
}

}  // namespace zelk::playtime
