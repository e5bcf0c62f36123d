// A stand-in for the program in the end-to-end install test, built twice: "old"
// installs the release that the test's server offers and then behaves as a window
// loop that never stops, so only the quit watchdog can end it; "new" is that
// release: it tidies the set-aside files as the program does at start, and ends.
// Each start appends what it saw to the file named by ZELK_PROBE_REPORT.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/clock.hpp"
#include "base/files.hpp"
#include "update/commands.hpp"
#include "update/leftovers.hpp"
#include "update/replace.hpp"

namespace {

void report(const std::string& line) {
  const char* path = std::getenv("ZELK_PROBE_REPORT");
  if (!path) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

std::string env_file(const char* name) {
  const char* path = std::getenv(name);
  if (!path) return {};
  auto text = zelk::files::read_file(path);
  return text ? *text : std::string();
}

// An event loop that takes the request to end and never ends.
class StuckLoop final : public zelk::AppHandle {
 public:
  bool emit(std::string_view, std::string_view, const zelk::Json&) override { return true; }
  bool show_window(std::string_view) override { return true; }
  std::optional<std::string> pick_file(const std::string&, const FileFilter&) override { return std::nullopt; }
  bool request_exit(int) override { return true; }
};

}  // namespace

int main(int argc, char**) {
  namespace fs = std::filesystem;
  using namespace zelk::update;
  std::error_code ec;
  report(std::string("start ") + ZELK_PROBE_GENERATION + " cwd=" + fs::current_path(ec).string() +
         " args=" + std::to_string(argc - 1));
  auto exe = running_executable();
  if (!exe) {
    report("no exe " + exe.error());
    return 2;
  }
  const std::string prefix = zelk::files::path_text(old_exe_path(*exe).filename());
  const fs::path folder = exe->parent_path();

  if (std::string(ZELK_PROBE_GENERATION) == "new") {
    if (!leftover_files(folder, prefix).empty()) leftovers_thread(prefix, folder, zelk::real_sleeper());
    report("leftovers " + std::to_string(leftover_files(folder, prefix).size()));
    return 0;
  }

  const char* base = std::getenv("ZELK_PROBE_BASE");
  Settings settings{base ? base : "", env_file("ZELK_PROBE_KEY"), env_file("ZELK_PROBE_CA")};
  auto installed = update_install(settings);
  if (!installed) {
    report("error " + installed.error());
    return 3;
  }
  report("installed");
  // A second click while this process is on its way out must not start another copy.
  auto again = update_install(settings);
  report("again " + (again ? std::string("installed") : again.error()));
  static StuckLoop loop;
  finish_install(loop);
  for (;;) ::pause();
}
