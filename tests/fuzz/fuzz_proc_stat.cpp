// The /proc reader on a copy of its layout whose files hold untrusted bytes: the
// input's first line is a process's stat line, the rest its command line and its
// environment, and its program is Wine's loader, so that both are read. No crash,
// and a process listed is the one written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_files.hpp"
#include "platform/processes.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& proc_root() {
  static const fs::path root = [] {
    fs::path r = zelk::fuzz::own_folder("proc");
    fs::create_directories(r / "4242");
    std::error_code ec;
    fs::create_symlink("/usr/lib/wine/wine64-preloader", r / "4242" / "exe", ec);
    fs::create_symlink("/games/tower", r / "4242" / "cwd", ec);
    return r;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t end = bytes.find('\n');
  const std::string_view stat = bytes.substr(0, end);
  const std::string_view rest = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
  const fs::path process = proc_root() / "4242";
  zelk::fuzz::put_file(process / "stat", stat);
  zelk::fuzz::put_file(process / "comm", stat.substr(0, 15));
  zelk::fuzz::put_file(process / "cmdline", rest);
  zelk::fuzz::put_file(process / "environ", rest);

  auto list = zelk::platform::proc_processes(proc_root().string());
  auto seen = list->snapshot();
  if (!seen) return 0;
  for (const auto& id : *seen) {
    if (id.pid != 4242) std::abort();
    (void)list->running(id);
    (void)list->describe(id);
  }
  (void)list->snapshot();  // again, from what the first one kept
  return 0;
}
