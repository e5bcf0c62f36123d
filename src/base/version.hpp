#pragma once
#include <string_view>

namespace zelk {
// One constant for the uninstall entry, zelk_version, the update check and the user agent.
inline constexpr std::string_view program_version = "0.19.14";
}  // namespace zelk
