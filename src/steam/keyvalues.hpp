#pragma once
// Steam's binary key-value format (appcache/stats schema and user statistics).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zelk::steam {

struct KvNode;
using KvSection = std::vector<KvNode>;

struct KvValue {
  std::variant<KvSection, std::string, std::uint64_t> data;

  bool is_section() const { return std::holds_alternative<KvSection>(data); }
  const KvSection* section() const { return std::get_if<KvSection>(&data); }
  const std::string* text() const { return std::get_if<std::string>(&data); }
  std::optional<std::uint64_t> number() const {
    if (auto* n = std::get_if<std::uint64_t>(&data)) return *n;
    return std::nullopt;
  }
};

struct KvNode {
  std::string name;
  KvValue value;
};

// Sections nest at most this many levels below the outer list.
inline constexpr unsigned kv_max_depth = 16;

// The string up to the next NUL (consumed), invalid UTF-8 replaced; nothing when no
// NUL remains. The cursor moves past what was read.
std::optional<std::string> read_kv_string(std::string_view& cursor);

// The entries up to and including the first end marker at this level; nothing on
// any fault (truncation, unknown type, nesting too deep). Bytes after the end
// marker stay unread. A whole file is read with depth 0.
std::optional<KvSection> read_kv_section(std::string_view& cursor, unsigned depth);

// A whole file: the outer list, trailing bytes ignored.
std::optional<KvSection> read_kv_file(std::string_view bytes);

// The first child named `name`, ASCII case ignored.
const KvNode* kv_child(const KvSection& section, std::string_view name);

}  // namespace zelk::steam
