/*
 * Runs software_gl over a table of environments and device folders. Software rendering is expected
 * when a Mesa variable asks for it or when the device folder has no render node. The environment
 * goes in as a lookup function, so each row brings its own variables.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/graphics.hpp"
#include "support/temp_home.hpp"

namespace zelk::platform {
namespace {

TEST(SoftwareGl, FromMesaEnvironmentAndRenderNodes) {
  testing::TempHome home;
  const auto none = home.root() / "none";
  const auto cards = home.root() / "cards";
  const auto gpu = home.root() / "gpu";
  // Empty ordinary files stand in for device nodes, and gpu differs from cards by renderD128
  // alone.
  testing::write_file(cards / "card0", "");
  testing::write_file(gpu / "card0", "");
  testing::write_file(gpu / "renderD128", "");
  struct Case {
    std::map<std::string, std::string> env;
    std::filesystem::path devices;
    bool software;
  } cases[] = {
      {{}, gpu, false},
      {{}, none, true},   // no device folder at all: Xvfb in a container
      {{}, cards, true},  // a display node but no render node
      {{{"LIBGL_ALWAYS_SOFTWARE", "1"}}, gpu, true},
      {{{"LIBGL_ALWAYS_SOFTWARE", "true"}}, gpu, true},
      {{{"LIBGL_ALWAYS_SOFTWARE", "0"}}, gpu, false},
      {{{"LIBGL_ALWAYS_SOFTWARE", ""}}, gpu, false},
      {{{"GALLIUM_DRIVER", "llvmpipe"}}, gpu, true},
      {{{"GALLIUM_DRIVER", "softpipe"}}, gpu, true},
      {{{"GALLIUM_DRIVER", "radeonsi"}}, gpu, false},
  };
  for (const Case& c : cases) {
    auto env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      // Keeps unset apart from empty: the row with LIBGL_ALWAYS_SOFTWARE="" yields an empty string
      // here, not nullopt.
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(software_gl(env, c.devices), c.software) << c.devices << " " << c.env.size();
  }
}

}  // namespace
}  // namespace zelk::platform
