/*
 * Builds version resources and the PE images that carry them as byte strings. version_info() turns
 * a VersionSpec into a tree of VersionBlock values, which encode_version_block() serializes
 * recursively. pe_with_versions() then places finished blocks behind a resource directory and
 * prepends the headers. The put helpers overwrite bytes that must already exist, while append16
 * and pad4 grow the string.
 */
#include "support/pe_writer.hpp"

namespace zelk::testing {

namespace {

// Stores the low byte first, whatever the host's byte order; 0x20b becomes 0b 02.
void put16(std::string& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<char>(v & 0xff);
  out[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& out, std::size_t at, std::uint32_t v) {
  put16(out, at, static_cast<std::uint16_t>(v & 0xffff));
  put16(out, at + 2, static_cast<std::uint16_t>(v >> 16));
}
void append16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void pad4(std::string& out) {
  while (out.size() % 4) out.push_back('\0');
}
// Turns each char into one UTF-16 unit, which is correct for ASCII only.
std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

VersionBlock VersionBlock::string(std::string_view key, std::u16string_view value) {
  VersionBlock b;
  b.key = widen(key);
  for (char16_t c : value) append16(b.value, c);
  append16(b.value, 0);
  // Counts characters with the NUL, not bytes: "1.0" gives 4 while the value holds 8 bytes.
  b.value_length = static_cast<std::uint16_t>(value.size() + 1);
  b.text = true;
  return b;
}

VersionBlock VersionBlock::binary(std::string_view key, std::string value) {
  VersionBlock b;
  b.key = widen(key);
  b.value_length = static_cast<std::uint16_t>(value.size());
  b.value = std::move(value);
  return b;
}

VersionBlock VersionBlock::node(std::string_view key, std::vector<VersionBlock> children, bool text) {
  VersionBlock b;
  b.key = widen(key);
  b.children = std::move(children);
  b.text = text;
  return b;
}

// Each child starts at a multiple of 4 in its parent, so padding measured from a block's own start
// stays right at any depth.
std::string encode_version_block(const VersionBlock& block) {
  // Room for length, value length and type, filled in at the end because the total is known only
  // then. A "Translation" block with one pair takes 6 + 22 + 2 = 30 bytes, padded to 32, plus 4,
  // so its length is 36.
  std::string out(6, '\0');
  for (char16_t c : block.key) append16(out, c);
  append16(out, 0);
  pad4(out);
  out += block.value;
  for (const auto& child : block.children) {
    pad4(out);
    out += encode_version_block(child);
  }
  put16(out, 0, static_cast<std::uint16_t>(out.size()));
  put16(out, 2, block.value_length);
  put16(out, 4, block.text ? 1 : 0);
  return out;
}

std::string version_info(const VersionSpec& spec) {
  // The fixed file info is 52 bytes; beyond the signature and structure version its fields stay
  // zero.
  std::string fixed(52, '\0');
  put32(fixed, 0, 0xFEEF04BDu);
  put32(fixed, 4, 0x00010000u);
  std::vector<VersionBlock> tables;
  for (const auto& [key, strings] : spec.tables) {
    std::vector<VersionBlock> values;
    for (const auto& [name, value] : strings) values.push_back(VersionBlock::string(name, value));
    tables.push_back(VersionBlock::node(key, std::move(values)));
  }
  std::vector<VersionBlock> children{VersionBlock::node("StringFileInfo", std::move(tables))};
  if (!spec.translations.empty()) {
    std::string pairs;
    for (auto [lang, cp] : spec.translations) {
      // Language first, then code page: (0x409, 0x4b0) is stored as 09 04 b0 04.
      append16(pairs, lang);
      append16(pairs, cp);
    }
    children.push_back(VersionBlock::node("VarFileInfo", {VersionBlock::binary("Translation", pairs)}, true));
  }
  VersionBlock root = VersionBlock::binary("VS_VERSION_INFO", fixed);
  root.children = std::move(children);
  return encode_version_block(root);
}

std::string pe_with_version(std::string_view version_block, bool pe32plus) {
  return pe_with_versions({{0x409, std::string(version_block)}}, pe32plus);
}

std::string pe_with_versions(const std::vector<std::pair<std::uint16_t, std::string>>& blocks, bool pe32plus) {
  constexpr std::uint32_t section_rva = 0x1000;
  constexpr std::uint32_t file_offset = 0x200;
  const std::uint16_t optional_size = pe32plus ? 240 : 224;
  std::string pe(file_offset, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  put32(pe, 0x3c, 64);
  // The explicit length keeps the two NULs, which a plain C string would lose.
  pe.replace(64, 4, std::string("PE\0\0", 4));
  put16(pe, 68, pe32plus ? 0x8664 : 0x14c);  // machine
  put16(pe, 70, 1);                          // one section
  put16(pe, 84, optional_size);
  put16(pe, 86, 0x22);
  const std::size_t opt = 88;
  put16(pe, opt, pe32plus ? 0x20b : 0x10b);
  // The directory count sits 16 bytes later in PE32+. With its 4 bytes and 16 entries of 8 bytes
  // this gives the optional sizes: 108 + 4 + 128 = 240 and 92 + 4 + 128 = 224.
  const std::size_t count_at = opt + (pe32plus ? 108 : 92);
  put32(pe, count_at, 16);

  // Resource tree: type 16 -> name 1 -> one entry per language -> data entries ->
  // the blocks, in the order given.
  const std::size_t languages = blocks.size();
  // Two directories with one entry each fill 0x00 to 0x2f; the language directory follows with a
  // 16-byte header and 8 bytes per entry. For one language the data entry is at 0x48 and its block
  // at 0x58.
  const std::size_t data_entries = 0x30 + 16 + 8 * languages;
  std::string rsrc(data_entries + 16 * languages, '\0');
  put16(rsrc, 0x00 + 14, 1);
  put32(rsrc, 0x10, 16);
  // The high bit marks an offset to a subdirectory; without it, as in the language entries, the
  // offset leads to a data entry.
  put32(rsrc, 0x14, 0x80000000u | 0x18);
  put16(rsrc, 0x18 + 14, 1);
  put32(rsrc, 0x28, 1);
  put32(rsrc, 0x2c, 0x80000000u | 0x30);
  put16(rsrc, 0x30 + 14, static_cast<std::uint16_t>(languages));
  for (std::size_t i = 0; i < languages; ++i) {
    const std::size_t entry = data_entries + 16 * i;
    put32(rsrc, 0x40 + 8 * i, blocks[i].first);
    put32(rsrc, 0x44 + 8 * i, static_cast<std::uint32_t>(entry));
    // A data entry holds an address in the loaded image, unlike the tree's section-relative
    // offsets. It must be taken before the block is appended: for one language it is 0x1058.
    put32(rsrc, entry, section_rva + static_cast<std::uint32_t>(rsrc.size()));
    put32(rsrc, entry + 4, static_cast<std::uint32_t>(blocks[i].second.size()));
    rsrc += blocks[i].second;
    pad4(rsrc);
  }

  const std::size_t dirs = count_at + 4;
  // Directory entry 2 is the resource table.
  put32(pe, dirs + 2 * 8, section_rva);
  put32(pe, dirs + 2 * 8 + 4, static_cast<std::uint32_t>(rsrc.size()));
  const std::size_t table = opt + optional_size;
  pe.replace(table, 5, ".rsrc");
  put32(pe, table + 8, static_cast<std::uint32_t>(rsrc.size()));
  put32(pe, table + 12, section_rva);
  put32(pe, table + 16, static_cast<std::uint32_t>(rsrc.size()));
  put32(pe, table + 20, file_offset);
  return pe + rsrc;
}

}  // namespace zelk::testing
