#pragma once
// A read-only view of the Windows registry values that Steam keeps for the current
// user (HKEY_CURRENT_USER\Software\Valve\Steam...). On Linux they come from the
// registry.vdf of the Steam installation in use: ~/.steam/registry.vdf, or the one
// in the home that Steam's Flatpak or Snap gives it; Steam's folder falls back on
// its usual install roots, and the values then come from that root's registry.vdf.
#include <optional>
#include <string>
#include <string_view>

namespace zelk::platform {

// The value as text, or nothing: a missing key or value, an empty text, or one too
// long for a 2048-byte value buffer. Key paths use '\' between parts.
std::optional<std::string> read_hkcu_text(std::string_view key_path, std::string_view value_name);

// The same lookup in the bytes of a registry.vdf (its Registry/HKCU section), keys
// and value names compared without regard to ASCII case. Read as leniently as other
// readers of the format (byte order marks, UTF-16, bare tokens, comments, escapes,
// platform conditions); a damaged or cut-off file gives what could be read of it.
std::optional<std::string> registry_vdf_value(std::string_view vdf_text, std::string_view key_path,
                                              std::string_view value_name);

}  // namespace zelk::platform
