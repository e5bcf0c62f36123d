#pragma once
// Process-wide values shared between the Discord thread, the browser sign-in and
// the inline commands that read them.
#include <cstdint>
#include <string>

namespace zelk {

// One of "off", "no_id", "no_discord", "refused", "ready", "showing"; "off" until
// the Discord thread first sets it.
std::string discord_status_text();
void set_discord_status(std::string status);

// Changed only by atomic increments; raise returns the new value.
std::uint64_t sign_in_generation();
std::uint64_t raise_sign_in_generation();

}  // namespace zelk
