#pragma once
#include <string>
#include <string_view>

namespace zelk::shell {

// The name of the web views' script-message channel.
inline constexpr const char* bridge_channel = "zelk";

// The user script injected at document start in the top frame of the app's own
// pages: it publishes window.__ZELK__ (core.invoke, event.listen,
// window.getCurrent(), dialog) and the drag-region attribute "data-zelk-drag-region".
// Every message it sends carries `frame_token` as "frame": the channel itself is
// open to every frame of the page, the token only to the script of the top one.
std::string bridge_script(std::string_view frame_token);

// A new random token for one web view's bridge: 32 hexadecimal digits.
std::string new_frame_token();

}  // namespace zelk::shell
