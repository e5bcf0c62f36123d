// Headless developer tool: runs the real dispatcher on one command.
//   zelkctl [--pick PATH]... invoke COMMAND [JSON]
// Prints the reply, or "error: TEXT" with exit code 1; events go to stderr.
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>

#include "base/json.hpp"
#include "main/dispatch.hpp"
#include "main/works.hpp"
#include "platform/folders.hpp"

namespace {

class HeadlessApp final : public zelk::AppHandle {
 public:
  bool emit(std::string_view event, std::string_view label, const zelk::Json& payload) override {
    if (!zelk::is_valid_event_name(event)) return false;
    std::cerr << "event " << event << " -> " << label << ": " << zelk::write_json(payload) << "\n";
    return true;
  }
  bool show_window(std::string_view) override { return false; }
  // No dialog here: the paths given with --pick are what the user "chose", in order.
  std::optional<std::string> pick_file(const std::string&, const FileFilter&) override { return std::nullopt; }
};

int usage() {
  std::cerr << "usage: zelkctl [--pick PATH]... invoke COMMAND [JSON]\n";
  return 2;
}

}  // namespace

void zelkctl_record_pick(const std::string& path);

int main(int argc, char** argv) {
  int i = 1;
  for (; i + 1 < argc && std::string(argv[i]) == "--pick"; i += 2) zelkctl_record_pick(argv[i + 1]);
  if (i >= argc || std::string(argv[i]) != "invoke" || i + 1 >= argc) return usage();
  std::string command = argv[i + 1];
  zelk::Json args = zelk::Json::object();
  if (i + 2 < argc) {
    auto parsed = zelk::parse_json(argv[i + 2]);
    if (!parsed) {
      std::cerr << "zelkctl: arguments are not JSON: " << parsed.error() << "\n";
      return 2;
    }
    args = *parsed;
  }
  // The app makes its data folder before any command runs; so does this tool, or
  // saving the settings on a machine where Zelk never ran would fail.
  if (auto folder = zelk::platform::data_folder()) {
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
  }
  HeadlessApp app;
  static zelk::app::Works works = zelk::app::make_works(app);
  std::promise<zelk::app::Answer> done;
  auto answer = done.get_future();
  zelk::app::Call call{command, args, [&done](zelk::app::Answer a) { done.set_value(std::move(a)); }};
  if (!zelk::app::dispatch_command(std::move(call), works)) {
    std::cout << "error: " << zelk::app::not_found_text(command) << "\n";
    return 1;
  }
  auto a = answer.get();
  if (!a.ok) {
    std::cout << "error: " << a.body << "\n";
    return 1;
  }
  std::cout << a.body << "\n";
  return 0;
}
