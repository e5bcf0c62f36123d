#pragma once
#include <string>
#include <string_view>

namespace zelk::text {

// A title reduced for matching: full lower case, every "(r)", "(tm)" and "(c)"
// removed, then only letters and digits kept. Game titles and folder names both
// go through it, so that the two sides always agree.
std::string title_key(std::string_view title);

}  // namespace zelk::text
