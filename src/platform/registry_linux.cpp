/*
 * Keeps registry values in a JSON file: an object of keys, each an object of named entries with a
 * "type" and a "value". A get parses the whole file again; a set loads it, changes one entry and
 * writes the whole document back. decode_entry and encode_entry translate between those entries
 * and raw value bytes. The shared user registry works out its file path on each call and hands the
 * work to a FileRegistry.
 */
#include "platform/registry.hpp"

#include <cstdlib>
#include <system_error>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/text.hpp"

namespace zelk::platform {
namespace {

constexpr std::size_t registry_read_limit = 1u << 20;

// One writer at a time inside the process; the rename keeps readers whole.
std::mutex& store_mutex() {
  // Allocated once and not deleted, so it can still be locked while static objects are destroyed
  // at exit.
  static auto* m = new std::mutex;
  return *m;
}

// The document is an object in every case, empty when nothing could be read, so callers can search
// or fill it without checking.
struct Loaded {
  Json doc = Json::object();
  bool damaged = false;
};

Loaded load(const std::filesystem::path& file) {
  Loaded out;
  auto bytes = files::read_file(file, registry_read_limit);
  if (!bytes) {
    // A missing file is just an empty store. Any other read error counts as damage, which makes
    // set() move the file aside before it writes.
    out.damaged = !bytes.error().not_found();
    return out;
  }
  auto parsed = parse_json(*bytes);
  if (!parsed || !parsed->is_object()) {
    out.damaged = true;
    return out;
  }
  out.doc = std::move(*parsed);
  return out;
}

// Scans every member, because the object's own lookup is case-sensitive; the first match in
// iteration order wins. The pointer refers into the object, so use it before that object is
// changed.
Json* find_ci(Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (text::ascii_iequals(it.key(), name)) return &it.value();
  return nullptr;
}

std::optional<std::string> unhex(std::string_view s) {
  // Two digits make one byte, so "0aff" gives 0A FF and an odd length is refused.
  if (s.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    int hi = text::hex_digit_value(s[i]), lo = text::hex_digit_value(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return out;
}

// Lowest byte first: 258 in 4 bytes gives 02 01 00 00.
std::string little_endian(std::uint64_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

std::string utf16le_text(std::string_view data) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2)
    units.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8)));
  // Drops a single terminator, the one that reg_sz puts back when the entry is decoded.
  if (!units.empty() && units.back() == u'\0') units.pop_back();
  return text::utf16_to_utf8(units);
}

// A stored entry that exists but that we cannot read gives a value of type none:
// present, but of no type a reader asks for.
RegValue decode_entry(const Json& entry) {
  RegValue bad{RegType::none, {}};
  if (!entry.is_object()) return bad;
  auto type = entry.find("type");
  auto value = entry.find("value");
  if (type == entry.end() || value == entry.end()) return bad;
  if (type->is_string()) {
    const std::string& t = type->get_ref<const std::string&>();
    if ((t == "REG_SZ" || t == "REG_EXPAND_SZ") && value->is_string()) {
      RegValue v = reg_sz(value->get_ref<const std::string&>());
      v.type = t == "REG_SZ" ? RegType::sz : RegType::expand_sz;
      return v;
    }
    // A number above 32 bits is refused as unreadable, not cut down to its low bytes.
    if (t == "REG_DWORD" && value->is_number_unsigned() && value->get<std::uint64_t>() <= 0xFFFFFFFFu)
      return {RegType::dword, little_endian(value->get<std::uint64_t>(), 4)};
    if (t == "REG_QWORD" && value->is_number_unsigned())
      return {RegType::qword, little_endian(value->get<std::uint64_t>(), 8)};
    if (t == "REG_BINARY" && value->is_string())
      if (auto b = unhex(value->get_ref<const std::string&>())) return {RegType::binary, *b};
    return bad;
  }
  // Other types keep their number and raw bytes.
  if (type->is_number_unsigned() && type->get<std::uint64_t>() <= 0xFFFFFFFFu && value->is_string())
    if (auto b = unhex(value->get_ref<const std::string&>()))
      return {static_cast<RegType>(type->get<std::uint64_t>()), *b};
  return bad;
}

Json encode_entry(const RegValue& v) {
  Json e = Json::object();
  // The reverse of little_endian: it starts at the highest byte, so 02 01 00 00 gives 258. It
  // indexes without a bounds check, so the cases below test the size first.
  auto number = [&](int bytes) {
    std::uint64_t n = 0;
    for (int i = bytes - 1; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(v.data[static_cast<std::size_t>(i)]);
    return n;
  };
  switch (v.type) {
    case RegType::sz:
    case RegType::expand_sz:
      e["type"] = v.type == RegType::sz ? "REG_SZ" : "REG_EXPAND_SZ";
      e["value"] = utf16le_text(v.data);
      return e;
    case RegType::dword:
      // A value of the wrong size leaves the switch and is stored by type number and hex, which
      // keeps its bytes exactly; decode_entry reads that form back.
      if (v.data.size() != 4) break;
      e["type"] = "REG_DWORD";
      e["value"] = number(4);
      return e;
    case RegType::qword:
      if (v.data.size() != 8) break;
      e["type"] = "REG_QWORD";
      e["value"] = number(8);
      return e;
    case RegType::binary:
      e["type"] = "REG_BINARY";
      e["value"] = text::hex_lower(v.data);
      return e;
    default:
      break;
  }
  e["type"] = static_cast<std::uint32_t>(v.type);
  e["value"] = text::hex_lower(v.data);
  return e;
}

class UserRegistry final : public Registry {
 public:
  std::optional<RegValue> get(std::string_view key, std::string_view name) override {
    auto file = user_registry_file();
    // Without a file path a read finds nothing, while set() below reports the error.
    if (!file) return std::nullopt;
    return FileRegistry(*file).get(key, name);
  }
  Status set(std::string_view key, std::string_view name, const RegValue& value) override {
    auto file = ZELK_TRY(user_registry_file());
    return FileRegistry(file).set(key, name, value);
  }
};

}  // namespace

std::optional<RegValue> FileRegistry::get(std::string_view key, std::string_view name) {
  Loaded l = load(file_);
  Json* k = find_ci(l.doc, key);
  if (!k) return std::nullopt;
  Json* v = find_ci(*k, name);
  if (!v) return std::nullopt;
  return decode_entry(*v);
}

Status FileRegistry::set(std::string_view key, std::string_view name, const RegValue& value) {
  std::lock_guard lock(store_mutex());
  // Loading under the lock matters: two writers starting from the same old document would each
  // lose the other's entry.
  Loaded l = load(file_);
  std::error_code ec;
  if (l.damaged) {
    // Keep what we could not read instead of writing over it.
    std::filesystem::path aside = file_;
    aside += ".damaged";
    std::filesystem::rename(file_, aside, ec);
  }
  Json* k = find_ci(l.doc, key);
  if (!k || !k->is_object()) {
    // A key whose stored value is not an object cannot hold entries, so it is replaced by an empty
    // one.
    if (k) *k = Json::object();
    else k = &(l.doc[std::string(key)] = Json::object());
  }
  // An existing entry keeps the spelling of its stored name; a new one takes the caller's.
  if (Json* v = find_ci(*k, name)) *v = encode_entry(value);
  else (*k)[std::string(name)] = encode_entry(value);
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw.
  return files::write_file_atomic(file_, l.doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

Result<std::filesystem::path> user_registry_file() {
  // A relative XDG_CONFIG_HOME is ignored and HOME is tried instead.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/')
    return std::filesystem::path(x) / "Zelk" / "registry.json";
  if (const char* h = std::getenv("HOME"); h && h[0] != '\0')
    return std::filesystem::path(h) / ".config" / "Zelk" / "registry.json";
  return fail("la variable HOME n’est pas définie");
}

Registry& user_registry() {
  static auto* r = new UserRegistry;
  return *r;
}

}  // namespace zelk::platform
