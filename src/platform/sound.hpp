#pragma once
// Sounds the program carries, played natively (ALSA) on a detached thread of
// their own. Any failure (no device, a format we don't carry) is silence; the
// system mixer's volume is never touched.
#include <string_view>

namespace zelk::platform {

// Starts playing a 16-bit PCM WAVE image and returns at once. The bytes must
// live for the rest of the process (the program's own embedded files).
void play_wave(std::string_view wav);

}  // namespace zelk::platform
