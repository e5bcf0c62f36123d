// The program's own registry file (registry.json) from untrusted bytes: reads
// never crash, and a value set over any file reads back as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_files.hpp"
#include "platform/registry.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& registry_file() {
  static const fs::path file = zelk::fuzz::own_folder("registry") / "registry.json";
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zelk::fuzz::put_file(registry_file(), std::string_view(reinterpret_cast<const char*>(data), size));
  zelk::platform::FileRegistry registry(registry_file());
  constexpr std::string_view key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelk";
  for (std::string_view name : {"InstallLocation", "DisplayVersion", "Count", "Blob", "Big"}) {
    (void)registry.get(key, name);
    (void)registry.get_sz(key, name, 260);
  }
  // A value names its own key and name; any words of the file pick which.
  (void)registry.get("software\\ZELK", "a");
  if (!registry.set_sz(key, "DisplayVersion", "1.2.3")) return 0;
  auto back = registry.get_sz(key, "DisplayVersion", 260);
  if (!back || *back != "1.2.3") std::abort();
  return 0;
}
