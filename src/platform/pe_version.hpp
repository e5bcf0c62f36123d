#pragma once
// Version resources of Windows executables, read from the file itself: there is no
// system call for them here, and a game's Windows executable is a PE file wherever
// it lies. Every offset is checked; a truncated or hostile file gives nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::platform {

// Reads `size` bytes at `offset` into `out`; false when they are not all there.
using ByteReader = std::function<bool(std::uint64_t offset, std::size_t size, std::string& out)>;

// The RT_VERSION resource (the VS_VERSIONINFO block) as GetFileVersionInfoW would
// give it; nothing when the file has none or is not a PE file. Of its language
// entries: the first of `languages` that the file has (its region, else the
// language in any region), then US English, then language-neutral, then the first.
// Without `languages`, the user's preferred languages.
std::optional<std::string> version_info_from(const ByteReader& read, const std::vector<std::string>& languages);
std::optional<std::string> version_info_from(const ByteReader& read);
std::optional<std::string> version_info_of_bytes(std::string_view pe);
std::optional<std::string> version_info_of_file(const std::filesystem::path& path);

struct VersionValue {
  std::string_view bytes;    // the value's bytes, within the block
  std::uint32_t length = 0;  // as VerQueryValueW reports it: characters for text, bytes otherwise
  bool text = false;
};

// VerQueryValueW on a VS_VERSIONINFO block: "\" parts naming child keys, compared
// without ASCII case; "\" alone gives the root's value. The strings under
// StringFileInfo are text, their length in characters, whatever their type word.
std::optional<VersionValue> version_query(std::string_view info, std::string_view sub_block);

// The first language id and code page of "\VarFileInfo\Translation".
std::optional<std::pair<std::uint16_t, std::uint16_t>> first_translation(std::string_view info);

// A string of the first translation's table ("ProductName", "FileDescription"...):
// decoded (unpaired surrogates as U+FFFD), trailing NULs removed, trimmed. Nothing
// when the query fails or gives no character.
std::optional<std::string> version_string(std::string_view info, std::string_view name);

// ProductName then FileDescription of the executable, empty ones dropped.
std::vector<std::string> version_names(const std::filesystem::path& exe);

}  // namespace zelk::platform
