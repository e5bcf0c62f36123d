#pragma once
// What the machine draws with, as far as can be told without making a GL context
// (which would load the GL driver into the program before its first window).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zelk::platform {

// True when GL would run on the processor (llvmpipe and its kin): Mesa told so
// by its environment, or no GPU render node this user may open. Then every
// composited frame of a web view is a frame drawn in software.
bool software_gl();

// The same decision on given inputs: an environment lookup and a folder of
// device nodes ("/dev/dri"), for tests.
bool software_gl(const std::function<std::optional<std::string>(const char*)>& env,
                 const std::filesystem::path& devices);

}  // namespace zelk::platform
