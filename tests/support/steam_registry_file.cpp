/*
 * Fills a fixed nest of quoted sections with the Steam path and the user number and saves it under
 * the given home through write_file, which also makes the .steam folder.
 */
#include "support/steam_registry_file.hpp"

#include <string>

#include "support/temp_home.hpp"

namespace zelk::testing {

void write_steam_registry(const std::filesystem::path& home, const std::filesystem::path& steam,
                          std::uint32_t active_user) {
  // The path goes in unescaped, so it must hold no quote or backslash.
  write_file(home / ".steam" / "registry.vdf",
             "\"Registry\"\n{\n\t\"HKCU\"\n\t{\n\t\t\"Software\"\n\t\t{\n\t\t\t\"Valve\"\n\t\t\t{\n\t\t\t\t\"Steam\"\n"
             "\t\t\t\t{\n\t\t\t\t\t\"SteamPath\"\t\t\"" +
                 steam.string() + "\"\n\t\t\t\t\t\"ActiveProcess\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"ActiveUser\"\t\t\"" +
                 std::to_string(active_user) + "\"\n\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n");
}

}  // namespace zelk::testing
