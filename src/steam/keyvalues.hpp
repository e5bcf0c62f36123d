#pragma once
// Steam's binary key-value format (appcache/stats schema and user statistics).
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zelk::steam {

struct KvNode;
using KvSection = std::vector<KvNode>;

// Names and texts view the bytes read (a schema holds a hundred thousand of them):
// they are valid while those bytes are, which a KvFile sees to.
struct KvValue {
  std::variant<KvSection, std::string_view, std::uint64_t> data;

  bool is_section() const { return std::holds_alternative<KvSection>(data); }
  const KvSection* section() const { return std::get_if<KvSection>(&data); }
  const std::string_view* text() const { return std::get_if<std::string_view>(&data); }
  std::optional<std::uint64_t> number() const {
    if (auto* n = std::get_if<std::uint64_t>(&data)) return *n;
    return std::nullopt;
  }
};

struct KvNode {
  std::string_view name;
  KvValue value;
};

// Texts that are not the bytes read as they are (invalid UTF-8 repaired).
using KvRepairs = std::deque<std::string>;

// Sections nest at most this many levels below the outer list.
inline constexpr unsigned kv_max_depth = 16;

// The string up to the next NUL (consumed), invalid UTF-8 replaced; nothing when no
// NUL remains. The cursor moves past what was read.
std::optional<std::string> read_kv_string(std::string_view& cursor);

// The entries up to and including the first end marker at this level; nothing on
// any fault (truncation, unknown type, nesting too deep). Bytes after the end
// marker stay unread. A whole file is read with depth 0. The entries view the
// cursor's bytes and `repairs`, which must outlive them.
std::optional<KvSection> read_kv_section(std::string_view& cursor, unsigned depth, KvRepairs& repairs);

// A whole file read: the outer list, trailing bytes ignored. It holds its own copy
// of the bytes, so its entries stay valid as long as it lives (a moved KvFile
// included); a list taken out of it must not outlive it.
class KvFile {
 public:
  const KvSection& root() const { return root_; }
  // Lent only by a KvFile that lives on: a temporary's entries would dangle.
  operator const KvSection&() const& { return root_; }
  operator const KvSection&() const&& = delete;

  bool empty() const { return root_.empty(); }
  std::size_t size() const { return root_.size(); }
  const KvNode& front() const { return root_.front(); }
  const KvNode& at(std::size_t i) const { return root_.at(i); }
  const KvNode& operator[](std::size_t i) const { return root_[i]; }
  KvSection::const_iterator begin() const { return root_.begin(); }
  KvSection::const_iterator end() const { return root_.end(); }

 private:
  friend std::optional<KvFile> read_kv_file(std::string_view bytes);
  struct Storage {
    std::string bytes;
    KvRepairs repairs;
  };
  std::unique_ptr<Storage> storage_;
  KvSection root_;
};

std::optional<KvFile> read_kv_file(std::string_view bytes);

// The first child named `name`, ASCII case ignored.
const KvNode* kv_child(const KvSection& section, std::string_view name);

}  // namespace zelk::steam
