#pragma once
#include <array>
#include <string>
#include <string_view>

namespace zelk::text {

// A title reduced for matching: full lower case, every "(r)", "(tm)" and "(c)"
// removed, then only letters and digits kept. Game titles and folder names both
// go through it, so that the two sides always agree.
std::string title_key(std::string_view title);

// Title keys that are never a game's name: the words of folders and programs
// around a game (bin, launcher, win64…) and of its engine.
inline constexpr std::array<std::string_view, 44> generic_name_words = {
    "game",     "games",  "launcher",    "start", "play",         "setup",           "bin",     "binaries",
    "win32",    "win64",  "x64",         "x86",   "windows",      "windowsnoeditor", "release", "retail",
    "build",    "client", "shipping",    "main",  "app",          "application",     "program", "engine",
    "data",     "system", "unityplayer", "unity", "unrealengine", "unrealgame",      "ue4game", "bootstrappackagedgame",
    "electron", "javaw",  "java",        "nwjs",  "nw",           "python",          "dosbox",  "content",
    "common",   "www",    "dist",        "exe"};

}  // namespace zelk::text
