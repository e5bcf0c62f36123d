/*
 * Converts between UTF-8 text and the little-endian UTF-16 bytes of a string value, and keeps an
 * in-memory store of values. get_sz decodes what the object's own get() returns, so every kind of
 * registry shares its rules. The in-memory map and its write counter change together under one
 * mutex.
 */
#include "platform/registry.hpp"

#include "base/text.hpp"

namespace zelk::platform {

std::u16string to_wide(std::string_view text) {
  std::u16string out = text::utf8_to_utf16(text);
  out.push_back(u'\0');
  return out;
}

RegValue reg_sz(std::string_view text) {
  RegValue v{RegType::sz, {}};
  // The terminator is stored too, low byte first: "A" becomes 41 00 00 00.
  for (char16_t u : to_wide(text)) {
    v.data.push_back(static_cast<char>(u & 0xFF));
    v.data.push_back(static_cast<char>(u >> 8));
  }
  return v;
}

std::optional<std::string> Registry::get_sz(std::string_view key, std::string_view name, std::size_t buffer_units) {
  auto v = get(key, name);
  if (!v || v->type != RegType::sz) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i + 1 < v->data.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(v->data[i]) |
                                          (static_cast<unsigned char>(v->data[i + 1]) << 8)));
  // The reader adds the terminating 0 when the stored data lacks it; it must fit too.
  if (units.empty() || units.back() != u'\0') units.push_back(u'\0');
  // The limit counts the terminator: "abc" takes 4 units, so a limit of 3 gives nothing.
  if (units.size() > buffer_units) return std::nullopt;
  units.pop_back();
  return text::utf16_to_utf8(units);
}

namespace {
std::string folded(std::string_view key, std::string_view name) {
  // The NUL keeps "ab" + "c" apart from "a" + "bc".
  std::string k = text::ascii_lower(key);
  k.push_back('\0');
  k += text::ascii_lower(name);
  return k;
}
}  // namespace

std::optional<RegValue> MemoryRegistry::get(std::string_view key, std::string_view name) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(folded(key, name));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

Status MemoryRegistry::set(std::string_view key, std::string_view name, const RegValue& value) {
  std::lock_guard lock(mutex_);
  values_[folded(key, name)] = value;
  ++writes_;
  return {};
}

}  // namespace zelk::platform
