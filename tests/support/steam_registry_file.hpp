#pragma once
// Steam's own registry file in a temporary home: where Steam lives and who is
// signed in, as the Steam client on Linux writes it.
#include <cstdint>
#include <filesystem>

namespace zelk::testing {

void write_steam_registry(const std::filesystem::path& home, const std::filesystem::path& steam,
                          std::uint32_t active_user);

}  // namespace zelk::testing
