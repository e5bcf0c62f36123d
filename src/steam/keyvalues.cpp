#include "steam/keyvalues.hpp"

#include <cstring>
#include <deque>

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

// The same verdict as text::is_valid_utf8, eight ASCII bytes at a time: schema
// texts are mostly ASCII, and a byte-by-byte walk was a quarter of a read.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    if (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (n - i <= need) return false;
    for (std::size_t k = 1; k <= need; ++k) {
      const unsigned char t = p[i + k];
      if (t < lo || t > hi) return false;
      lo = 0x80;
      hi = 0xBF;
    }
    i += need + 1;
  }
  return true;
}

// The string up to the next NUL, viewed where it lies unless it must be repaired.
bool take_string(std::string_view& cursor, std::string_view& out, KvRepairs& repairs) {
  const void* nul = std::memchr(cursor.data(), 0, cursor.size());
  if (!nul) return false;
  const std::size_t n = static_cast<const char*>(nul) - cursor.data();
  const std::string_view raw = cursor.substr(0, n);
  if (valid_utf8(raw)) out = raw;
  else out = repairs.emplace_back(text::lossy_utf8(raw));
  cursor.remove_prefix(n + 1);
  return true;
}

// Entries are gathered in one reusable list per level and moved into a section
// of the exact size at its end: no section grows by steps, and a level's list is
// reused by every section at that level.
class Reader {
 public:
  Reader(unsigned base, KvRepairs& repairs) : base_(base), repairs_(repairs) {}

  std::optional<KvSection> section(std::string_view& cursor, unsigned depth) {
    // A deque keeps the outer levels' lists in place while a deeper one is added.
    if (levels_.size() <= depth - base_) levels_.resize(depth - base_ + 1);
    std::vector<KvNode>& open = levels_[depth - base_];
    const std::size_t first = open.size();
    for (;;) {
      if (cursor.empty()) return fail(open, first);
      const auto type = static_cast<unsigned char>(cursor.front());
      cursor.remove_prefix(1);
      if (type == 8 || type == 11) break;
      KvNode& node = open.emplace_back();
      if (!take_string(cursor, node.name, repairs_)) return fail(open, first);
      switch (type) {
        case 0: {
          if (depth >= kv_max_depth) return fail(open, first);
          auto inner = section(cursor, depth + 1);
          if (!inner) return fail(open, first);
          // `open` may not have moved: only deeper levels grew.
          open.back().value.data = std::move(*inner);
          break;
        }
        case 1: {
          std::string_view& s = node.value.data.emplace<std::string_view>();
          if (!take_string(cursor, s, repairs_)) return fail(open, first);
          break;
        }
        case 2:
        case 3:
        case 4:
        case 6: {
          auto n = take_le<std::uint32_t>(cursor);
          if (!n) return fail(open, first);
          node.value.data = std::uint64_t{*n};
          break;
        }
        case 7:
        case 10: {
          auto n = take_le<std::uint64_t>(cursor);
          if (!n) return fail(open, first);
          node.value.data = *n;
          break;
        }
        default:  // 5 (wide string), 9 and anything past 11 are not read
          return fail(open, first);
      }
    }
    KvSection list;
    list.reserve(open.size() - first);
    for (std::size_t i = first; i < open.size(); ++i) list.push_back(std::move(open[i]));
    open.resize(first);
    return list;
  }

 private:
  static std::nullopt_t fail(std::vector<KvNode>& open, std::size_t first) {
    open.resize(first);
    return std::nullopt;
  }

  unsigned base_;
  KvRepairs& repairs_;
  std::deque<std::vector<KvNode>> levels_;
};

}  // namespace

std::optional<std::string> read_kv_string(std::string_view& cursor) {
  KvRepairs repairs;
  std::string_view out;
  if (!take_string(cursor, out, repairs)) return std::nullopt;
  return std::string(out);
}

std::optional<KvSection> read_kv_section(std::string_view& cursor, unsigned depth, KvRepairs& repairs) {
  Reader reader(depth, repairs);
  return reader.section(cursor, depth);
}

std::optional<KvFile> read_kv_file(std::string_view bytes) {
  KvFile file;
  file.storage_ = std::make_unique<KvFile::Storage>();
  file.storage_->bytes.assign(bytes);
  std::string_view cursor = file.storage_->bytes;
  auto root = read_kv_section(cursor, 0, file.storage_->repairs);
  if (!root) return std::nullopt;
  file.root_ = std::move(*root);
  return file;
}

const KvNode* kv_child(const KvSection& section, std::string_view name) {
  for (const auto& node : section)
    if (text::ascii_iequals(node.name, name)) return &node;
  return nullptr;
}

}  // namespace zelk::steam
