#pragma once
// Opening an address in the user's default browser.
#include <string>

#include "base/result.hpp"

namespace zelk::platform {

// Hands the address to the desktop's default handler for its scheme (GIO), with
// no shell in between, and does not wait for the browser. The error is GIO's text.
Status open_uri_in_browser(const std::string& uri);

}  // namespace zelk::platform
