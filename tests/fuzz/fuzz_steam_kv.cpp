// Steam's binary key-values from untrusted bytes: no crash, and a tree that reads
// keeps within the nesting limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "steam/keyvalues.hpp"
#include "steam/unlocked.hpp"

namespace {

unsigned depth_of(const zelk::steam::KvSection& s) {
  unsigned d = 0;
  for (const auto& n : s)
    if (auto* inner = n.value.section()) d = std::max(d, 1 + depth_of(*inner));
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view cursor = bytes;
  zelk::steam::KvRepairs repairs;
  auto tree = zelk::steam::read_kv_section(cursor, 0, repairs);
  if (tree) {
    if (depth_of(*tree) > zelk::steam::kv_max_depth) std::abort();
    if (cursor.size() >= bytes.size()) std::abort();  // at least the end marker was read
    for (auto [id, when] : zelk::steam::stats_file_unlocks(*tree))
      if (when == 0 || id > 0xFFFFFF * 256u + 255u) std::abort();
  }
  // The whole-file reader sees the same outer list.
  auto file = zelk::steam::read_kv_file(bytes);
  if (file.has_value() != tree.has_value()) std::abort();
  if (file && file->size() != tree->size()) std::abort();
  return 0;
}
