#pragma once
// Writes Windows version resources and minimal PE files around them, so tests can
// shape every field a reader looks at.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::testing {

// One block of a VS_VERSIONINFO tree: header, UTF-16 key, aligned value, aligned
// children. `value_length` is written as given (characters for text, bytes for binary).
struct VersionBlock {
  std::u16string key;
  std::string value;
  std::uint16_t value_length = 0;
  bool text = false;
  std::vector<VersionBlock> children;

  static VersionBlock string(std::string_view key, std::u16string_view value);  // NUL added, length in characters
  static VersionBlock binary(std::string_view key, std::string value);
  static VersionBlock node(std::string_view key, std::vector<VersionBlock> children, bool text = true);
};

std::string encode_version_block(const VersionBlock& block);

// The usual layout: VS_VERSION_INFO with a fixed file info, a StringFileInfo with one
// table per (table key, strings), and a VarFileInfo with the translations (left out
// when there are none).
struct VersionSpec {
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::u16string>>>> tables;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
};
std::string version_info(const VersionSpec& spec);

// A PE file (PE32+ or PE32) with one ".rsrc" section holding the block as its
// RT_VERSION resource.
std::string pe_with_version(std::string_view version_block, bool pe32plus = true);
// The same with one RT_VERSION entry per (language id, block), in this order.
std::string pe_with_versions(const std::vector<std::pair<std::uint16_t, std::string>>& blocks, bool pe32plus = true);

}  // namespace zelk::testing
