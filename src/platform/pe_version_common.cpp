#include "platform/pe_version.hpp"

#include <unistd.h>

#include <cstdio>

#include "base/files.hpp"
#include "base/text.hpp"
#include "platform/languages.hpp"

namespace zelk::platform {

namespace {

constexpr std::uint16_t rt_version = 16;
// A version block is at most 64 KiB by its own 16-bit length.
constexpr std::size_t max_version_info = 1u << 20;
constexpr std::uint32_t max_directory_entries = 4096;

std::uint16_t u16_at(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
std::uint32_t u32_at(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16_at(b, at)) | (static_cast<std::uint32_t>(u16_at(b, at + 2)) << 16);
}

struct Section {
  std::uint32_t virtual_address;
  std::uint32_t virtual_size;
  std::uint32_t raw_size;
  std::uint32_t raw_offset;
};

// The file offset of an RVA and the bytes of its section that follow it.
std::optional<std::pair<std::uint64_t, std::uint64_t>> map_rva(const std::vector<Section>& sections,
                                                               std::uint32_t rva) {
  for (const auto& s : sections) {
    const std::uint64_t span = std::max(s.virtual_size, s.raw_size);
    if (rva < s.virtual_address || rva - static_cast<std::uint64_t>(s.virtual_address) >= span) continue;
    const std::uint64_t delta = rva - s.virtual_address;
    if (delta >= s.raw_size) return std::nullopt;  // no file bytes behind it
    return std::pair<std::uint64_t, std::uint64_t>{static_cast<std::uint64_t>(s.raw_offset) + delta,
                                                   s.raw_size - delta};
  }
  return std::nullopt;
}

// The resource section as far as the file has it, read piece by piece: only the
// few directory entries on the way to the version block are needed, so neither a
// huge section nor one declared longer than the file costs more than that.
struct ResourceView {
  const ByteReader& read;
  std::uint64_t file_offset;
  std::uint64_t size;  // the section's bytes from the resource directory on

  bool get(std::uint64_t at, std::size_t n, std::string& out) const {
    if (at > size || size - at < n) return false;
    return read(file_offset + at, n, out);
  }
};

// The OffsetToData of the entry chosen at one level of the resource tree: the entry
// with the given id, or the first entry when `id` is empty.
std::optional<std::uint32_t> pick_entry(const ResourceView& rsrc, std::uint32_t dir, std::optional<std::uint16_t> id) {
  std::string head;
  if (!rsrc.get(dir, 16, head)) return std::nullopt;
  const std::uint32_t named = u16_at(head, 12);
  const std::uint32_t ids = u16_at(head, 14);
  const std::uint32_t count = std::min(named + ids, max_directory_entries);
  // One entry at a time: the entry sought may lie in the file although the count
  // claims more than the section or the file holds.
  std::string entry;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!rsrc.get(static_cast<std::uint64_t>(dir) + 16 + 8ull * i, 8, entry)) return std::nullopt;
    const std::uint32_t name = u32_at(entry, 0);
    const std::uint32_t data = u32_at(entry, 4);
    if (!id) return data;
    if ((name & 0x80000000u) == 0 && name == *id) return data;
  }
  return std::nullopt;
}

// Windows language ids: the primary language in the low 10 bits, the region above.
struct PrimaryId {
  std::string_view code;
  std::uint16_t id;
};
constexpr PrimaryId primary_ids[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08},
    {"en", 0x09}, {"es", 0x0a}, {"fi", 0x0b}, {"fr", 0x0c}, {"he", 0x0d}, {"hu", 0x0e}, {"is", 0x0f}, {"it", 0x10},
    {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1a}, {"sr", 0x1a}, {"bs", 0x1a}, {"sk", 0x1b}, {"sq", 0x1c}, {"sv", 0x1d},
    {"th", 0x1e}, {"tr", 0x1f}, {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25},
    {"lv", 0x26}, {"lt", 0x27}, {"fa", 0x29}, {"vi", 0x2a}, {"hy", 0x2b}, {"az", 0x2c}, {"eu", 0x2d}, {"mk", 0x2f},
    {"af", 0x36}, {"ka", 0x37}, {"hi", 0x39}, {"ms", 0x3e}, {"kk", 0x3f}, {"sw", 0x41}, {"gl", 0x56},
};
struct RegionId {
  std::string_view name;  // lower case
  std::uint16_t id;
};
constexpr RegionId region_ids[] = {
    {"ar-sa", 0x0401}, {"zh-tw", 0x0404}, {"zh-cn", 0x0804}, {"zh-hk", 0x0c04}, {"zh-sg", 0x1004}, {"zh-mo", 0x1404},
    {"de-de", 0x0407}, {"de-ch", 0x0807}, {"de-at", 0x0c07}, {"en-us", 0x0409}, {"en-gb", 0x0809}, {"en-au", 0x0c09},
    {"en-ca", 0x1009}, {"en-nz", 0x1409}, {"en-ie", 0x1809}, {"es-es", 0x0c0a}, {"es-mx", 0x080a}, {"fr-fr", 0x040c},
    {"fr-be", 0x080c}, {"fr-ca", 0x0c0c}, {"fr-ch", 0x100c}, {"it-it", 0x0410}, {"it-ch", 0x0810}, {"ja-jp", 0x0411},
    {"ko-kr", 0x0412}, {"nl-nl", 0x0413}, {"nl-be", 0x0813}, {"nb-no", 0x0414}, {"pl-pl", 0x0415}, {"pt-br", 0x0416},
    {"pt-pt", 0x0816}, {"ru-ru", 0x0419}, {"sv-se", 0x041d}, {"tr-tr", 0x041f}, {"cs-cz", 0x0405}, {"uk-ua", 0x0422},
};

constexpr std::uint16_t us_english = 0x0409;
// Stands for an entry named by a string: its primary part 0x3ff is no language.
constexpr std::uint16_t named_language = 0xffff;

// A language name such as "fr-FR", "zh-Hant-TW" or "pt_BR": the primary language
// id, and the full id when its region is one Windows names.
std::pair<std::optional<std::uint16_t>, std::optional<std::uint16_t>> language_ids(std::string_view name) {
  std::string lower = text::ascii_lower(name);
  for (char& c : lower)
    if (c == '_') c = '-';
  const auto cut = lower.find('-');
  const std::string primary = lower.substr(0, cut);
  std::optional<std::uint16_t> primary_id;
  for (const auto& p : primary_ids)
    if (p.code == primary) primary_id = p.id;
  if (!primary_id) return {std::nullopt, std::nullopt};
  // The region is the last two-letter subtag; Chinese scripts stand for their usual region.
  std::string region;
  for (std::size_t at = cut; at != std::string::npos;) {
    const auto next = lower.find('-', at + 1);
    const std::string part = lower.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    if (part.size() == 2) region = part;
    if (primary == "zh" && region.empty() && part == "hant") region = "tw";
    if (primary == "zh" && region.empty() && part == "hans") region = "cn";
    at = next;
  }
  std::optional<std::uint16_t> full_id;
  if (!region.empty())
    for (const auto& r : region_ids)
      if (r.name == primary + "-" + region) full_id = r.id;
  return {primary_id, full_id};
}

// The order of GetFileVersionInfoW's resource loader: the first preferred language
// the file has (its exact region, else any region of it), then US English, then
// language-neutral, then the first entry.
std::optional<std::uint32_t> pick_language(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& entries,
                                           const std::vector<std::string>& languages) {
  if (entries.empty()) return std::nullopt;
  auto with = [&](auto matches) -> std::optional<std::uint32_t> {
    for (const auto& [id, data] : entries)
      if (matches(id)) return data;
    return std::nullopt;
  };
  for (const std::string& name : languages) {
    // Not a structured binding: clang before 16 (the fuzz builds) cannot capture one.
    const auto ids = language_ids(name);
    const auto primary = ids.first, full = ids.second;
    if (!primary) continue;
    if (full)
      if (auto d = with([&](std::uint16_t id) { return id == *full; })) return d;
    if (auto d = with([&](std::uint16_t id) { return (id & 0x3ffu) == *primary; })) return d;
  }
  if (auto d = with([](std::uint16_t id) { return id == us_english; })) return d;
  if (auto d = with([](std::uint16_t id) { return (id & 0x3ffu) == 0; })) return d;
  return entries.front().second;
}

// The language level's entries that carry a numeric id, with their OffsetToData.
std::optional<std::vector<std::pair<std::uint16_t, std::uint32_t>>> language_entries(const ResourceView& rsrc,
                                                                                     std::uint32_t dir) {
  std::string head;
  if (!rsrc.get(dir, 16, head)) return std::nullopt;
  const std::uint32_t count = std::min<std::uint32_t>(u16_at(head, 12) + u16_at(head, 14), max_directory_entries);
  std::vector<std::pair<std::uint16_t, std::uint32_t>> entries;
  std::string entry;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries as far as the file holds them: a count that claims more is not fatal.
    if (!rsrc.get(static_cast<std::uint64_t>(dir) + 16 + 8ull * i, 8, entry)) break;
    const std::uint32_t name = u32_at(entry, 0);
    // A named entry matches no language but can still be the first.
    const bool numeric = (name & 0x80000000u) == 0 && name <= 0xffffu;
    entries.emplace_back(numeric ? static_cast<std::uint16_t>(name) : named_language, u32_at(entry, 4));
  }
  return entries;
}

struct Block {
  std::size_t start = 0;
  std::size_t end = 0;  // start + wLength
  std::u16string key;
  std::size_t value_at = 0;
  std::size_t value_bytes = 0;  // clamped to the block
  std::uint16_t value_length = 0;
  bool text = false;
  std::size_t children_at = 0;
};

constexpr std::size_t align4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

std::optional<Block> read_block(std::string_view info, std::size_t at, std::size_t limit) {
  if (at > limit || limit - at < 6) return std::nullopt;
  Block b;
  b.start = at;
  const std::uint16_t length = u16_at(info, at);
  if (length < 6 || length > limit - at) return std::nullopt;
  b.end = at + length;
  b.value_length = u16_at(info, at + 2);
  b.text = u16_at(info, at + 4) == 1;
  std::size_t p = at + 6;
  for (;;) {
    if (p + 2 > b.end) return std::nullopt;
    const std::uint16_t c = u16_at(info, p);
    p += 2;
    if (c == 0) break;
    b.key.push_back(static_cast<char16_t>(c));
  }
  b.value_at = std::min(align4(p), b.end);
  const std::size_t wanted = b.text ? 2u * b.value_length : b.value_length;
  b.value_bytes = std::min(wanted, b.end - b.value_at);
  b.children_at = std::min(align4(b.value_at + b.value_bytes), b.end);
  return b;
}

bool key_equals(const std::u16string& key, std::string_view want) {
  if (key.size() != want.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char16_t a = key[i];
    char16_t b = static_cast<unsigned char>(want[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<char16_t>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char16_t>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> version_info_from(const ByteReader& read) {
  return version_info_from(read, preferred_languages());
}

std::optional<std::string> version_info_from(const ByteReader& read, const std::vector<std::string>& languages) {
  std::string dos;
  if (!read(0, 64, dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
  const std::uint32_t pe_at = u32_at(dos, 0x3c);
  std::string head;
  if (!read(pe_at, 24, head) || head.compare(0, 4, std::string_view("PE\0\0", 4)) != 0) return std::nullopt;
  const std::uint16_t section_count = u16_at(head, 6);
  const std::uint16_t optional_size = u16_at(head, 20);
  std::string opt;
  if (optional_size < 2 || !read(static_cast<std::uint64_t>(pe_at) + 24, optional_size, opt)) return std::nullopt;
  const std::uint16_t magic = u16_at(opt, 0);
  std::size_t count_at;
  if (magic == 0x10b) {
    count_at = 92;
  } else if (magic == 0x20b) {
    count_at = 108;
  } else {
    return std::nullopt;
  }
  if (opt.size() < count_at + 4) return std::nullopt;
  const std::uint32_t dir_count = u32_at(opt, count_at);
  const std::size_t resource_dir_at = count_at + 4 + 2 * 8;
  if (dir_count < 3 || opt.size() < resource_dir_at + 8) return std::nullopt;
  const std::uint32_t rsrc_rva = u32_at(opt, resource_dir_at);
  const std::uint32_t rsrc_size = u32_at(opt, resource_dir_at + 4);
  if (rsrc_rva == 0 || rsrc_size == 0) return std::nullopt;

  std::string table;
  const std::uint64_t table_at = static_cast<std::uint64_t>(pe_at) + 24 + optional_size;
  if (!read(table_at, 40u * section_count, table)) return std::nullopt;
  std::vector<Section> sections;
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::size_t at = 40 * i;
    sections.push_back(
        Section{u32_at(table, at + 12), u32_at(table, at + 8), u32_at(table, at + 16), u32_at(table, at + 20)});
  }

  auto rsrc_place = map_rva(sections, rsrc_rva);
  if (!rsrc_place) return std::nullopt;
  const ResourceView rsrc{read, rsrc_place->first, rsrc_place->second};

  // Type, then name, then language: three levels, the first two pointing at directories.
  auto type = pick_entry(rsrc, 0, rt_version);
  if (!type || (*type & 0x80000000u) == 0) return std::nullopt;
  auto name = pick_entry(rsrc, *type & 0x7fffffffu, std::nullopt);
  if (!name || (*name & 0x80000000u) == 0) return std::nullopt;
  auto entries = language_entries(rsrc, *name & 0x7fffffffu);
  if (!entries) return std::nullopt;
  auto language = pick_language(*entries, languages);
  if (!language || (*language & 0x80000000u) != 0) return std::nullopt;
  std::string entry;
  if (!rsrc.get(*language, 16, entry)) return std::nullopt;
  const std::uint32_t data_rva = u32_at(entry, 0);
  const std::uint32_t data_size = u32_at(entry, 4);
  if (data_size == 0 || data_size > max_version_info) return std::nullopt;
  auto data_place = map_rva(sections, data_rva);
  if (!data_place || data_place->second < data_size) return std::nullopt;
  std::string info;
  if (!read(data_place->first, data_size, info)) return std::nullopt;
  return info;
}

std::optional<std::string> version_info_of_bytes(std::string_view pe) {
  return version_info_from([pe](std::uint64_t offset, std::size_t size, std::string& out) {
    if (offset > pe.size() || pe.size() - offset < size) return false;
    out.assign(pe.substr(static_cast<std::size_t>(offset), size));
    return true;
  });
}

std::optional<std::string> version_info_of_file(const std::filesystem::path& path) {
  auto file = files::open_regular_file(path, files::Links::follow);
  if (!file) return std::nullopt;
  const int fd = file->fd();
  const std::uint64_t file_size = file->stamp().size;
  return version_info_from([fd, file_size](std::uint64_t offset, std::size_t size, std::string& out) {
    if (offset > file_size || file_size - offset < size) return false;
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  });
}

std::optional<VersionValue> version_query(std::string_view info, std::string_view sub_block) {
  auto block = read_block(info, 0, info.size());
  if (!block) return std::nullopt;
  // The path's parts taken so far, and whether the first was StringFileInfo: its
  // strings (the third level) are text whatever their type word says.
  int depth = 0;
  bool in_strings = false;
  while (!sub_block.empty()) {
    const auto cut = sub_block.find('\\');
    const std::string_view part = sub_block.substr(0, cut);
    sub_block = cut == std::string_view::npos ? std::string_view{} : sub_block.substr(cut + 1);
    if (part.empty()) continue;
    if (depth++ == 0) in_strings = key_equals(u"StringFileInfo", part);
    std::optional<Block> found;
    for (std::size_t at = block->children_at; at < block->end;) {
      auto child = read_block(info, at, block->end);
      if (!child) break;
      if (key_equals(child->key, part)) {
        found = std::move(child);
        break;
      }
      at = align4(child->end);
    }
    if (!found) return std::nullopt;
    block = std::move(found);
  }
  if (in_strings && depth == 3 && !block->text) {
    // Some resource compilers write a string with the type word 0; its length
    // still counts characters, as VerQueryValueW reads it.
    block->text = true;
    block->value_bytes = std::min<std::size_t>(2u * block->value_length, block->end - block->value_at);
  }
  VersionValue v;
  v.bytes = info.substr(block->value_at, block->value_bytes);
  v.text = block->text;
  v.length = block->text
                 ? static_cast<std::uint32_t>(std::min<std::size_t>(block->value_length, block->value_bytes / 2))
                 : static_cast<std::uint32_t>(block->value_bytes);
  return v;
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> first_translation(std::string_view info) {
  auto v = version_query(info, "\\VarFileInfo\\Translation");
  if (!v || v->bytes.size() < 4) return std::nullopt;
  return std::pair<std::uint16_t, std::uint16_t>{u16_at(v->bytes, 0), u16_at(v->bytes, 2)};
}

std::optional<std::string> version_string(std::string_view info, std::string_view name) {
  auto translation = first_translation(info);
  if (!translation) return std::nullopt;
  char table[9];
  std::snprintf(table, sizeof table, "%04x%04x", translation->first, translation->second);
  auto v = version_query(info, "\\StringFileInfo\\" + std::string(table) + "\\" + std::string(name));
  if (!v || v->length == 0) return std::nullopt;
  std::u16string units;
  const std::size_t count = std::min<std::size_t>(v->length, v->bytes.size() / 2);
  for (std::size_t i = 0; i < count; ++i) units.push_back(static_cast<char16_t>(u16_at(v->bytes, 2 * i)));
  while (!units.empty() && units.back() == 0) units.pop_back();
  return text::trim_white_space(text::utf16_to_utf8(units));
}

std::vector<std::string> version_names(const std::filesystem::path& exe) {
  std::vector<std::string> names;
  auto info = version_info_of_file(exe);
  if (!info) return names;
  for (const char* key : {"ProductName", "FileDescription"})
    if (auto s = version_string(*info, key); s && !s->empty()) names.push_back(std::move(*s));
  return names;
}

}  // namespace zelk::platform
