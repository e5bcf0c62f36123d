#include "steam/keyvalues.hpp"

#include <cstring>

#include "base/text.hpp"

namespace zelk::steam {
namespace {

template <class T>
std::optional<T> take_le(std::string_view& cursor) {
  if (cursor.size() < sizeof(T)) return std::nullopt;
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<unsigned char>(cursor[i])) << (8 * i);
  cursor.remove_prefix(sizeof(T));
  return v;
}

}  // namespace

std::optional<std::string> read_kv_string(std::string_view& cursor) {
  const void* nul = std::memchr(cursor.data(), 0, cursor.size());
  if (!nul) return std::nullopt;
  std::size_t n = static_cast<const char*>(nul) - cursor.data();
  std::string out = text::lossy_utf8(cursor.substr(0, n));
  cursor.remove_prefix(n + 1);
  return out;
}

std::optional<KvSection> read_kv_section(std::string_view& cursor, unsigned depth) {
  KvSection list;
  for (;;) {
    if (cursor.empty()) return std::nullopt;
    const auto type = static_cast<unsigned char>(cursor.front());
    cursor.remove_prefix(1);
    if (type == 8 || type == 11) return list;
    auto name = read_kv_string(cursor);
    if (!name) return std::nullopt;
    KvValue value;
    switch (type) {
      case 0: {
        if (depth >= kv_max_depth) return std::nullopt;
        auto inner = read_kv_section(cursor, depth + 1);
        if (!inner) return std::nullopt;
        value.data = std::move(*inner);
        break;
      }
      case 1: {
        auto s = read_kv_string(cursor);
        if (!s) return std::nullopt;
        value.data = std::move(*s);
        break;
      }
      case 2:
      case 3:
      case 4:
      case 6: {
        auto n = take_le<std::uint32_t>(cursor);
        if (!n) return std::nullopt;
        value.data = std::uint64_t{*n};
        break;
      }
      case 7:
      case 10: {
        auto n = take_le<std::uint64_t>(cursor);
        if (!n) return std::nullopt;
        value.data = *n;
        break;
      }
      default:  // 5 (wide string), 9 and anything past 11 are not read
        return std::nullopt;
    }
    list.push_back(KvNode{std::move(*name), std::move(value)});
  }
}

std::optional<KvSection> read_kv_file(std::string_view bytes) { return read_kv_section(bytes, 0); }

const KvNode* kv_child(const KvSection& section, std::string_view name) {
  for (const auto& node : section)
    if (text::ascii_iequals(node.name, name)) return &node;
  return nullptr;
}

}  // namespace zelk::steam
