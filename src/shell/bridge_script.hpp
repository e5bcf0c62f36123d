#pragma once
#include <string_view>

namespace zelk::shell {

// The name of the web views' script-message channel.
inline constexpr const char* bridge_channel = "zelk";

// The user script injected at document start in the app's own pages: it publishes
// window.__ZELK__ (core.invoke, event.listen, window.getCurrent(), dialog) and the
// drag-region attribute "data-zelk-drag-region".
std::string_view bridge_script();

}  // namespace zelk::shell
