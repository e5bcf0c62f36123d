// Headless developer tool: runs the real dispatcher on one command.
//   zelkctl [--pick PATH]... [--update-base URL] [--update-key FILE] [--ca FILE]
//           [--account-base URL] [--browser PROGRAM] invoke COMMAND [JSON]
//   zelkctl help            (or no argument: the options and the commands with their argument keys)
// Prints the reply, or "error: TEXT" with exit code 1; events go to stderr.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "base/files.hpp"
#include "base/json.hpp"
#include "main/dispatch.hpp"
#include "main/works.hpp"
#include "notices/notice_queue.hpp"
#include "platform/folders.hpp"
#include "update/settings.hpp"

namespace {

class HeadlessApp final : public zelk::AppHandle {
 public:
  bool emit(std::string_view event, std::string_view label, const zelk::Json& payload) override {
    if (!zelk::is_valid_event_name(event)) return false;
    std::cerr << "event " << event << " -> " << label << ": " << zelk::write_json(payload) << "\n";
    return true;
  }
  bool show_window(std::string_view) override { return false; }
  // The notice window stands here, unseen, so that a queued notice goes all the
  // way to its event, which is printed.
  bool has_window(std::string_view label) override { return label == zelk::notices::notice_label; }
  // No dialog here: the paths given with --pick are what the user "chose", in order.
  std::optional<std::string> pick_file(const std::string&, const FileFilter&) override { return std::nullopt; }
};

constexpr const char* usage_text =
    "usage: zelkctl [--pick PATH]... [--update-base URL] [--update-key FILE] [--ca FILE]\n"
    "               [--account-base URL] [--browser PROGRAM] invoke COMMAND [JSON]\n"
    "  --pick PATH         a path the file dialog answers, in order\n"
    "  --update-base URL   the update server (https://HOST) in place of the built-in one\n"
    "  --update-key FILE   the release signer's public key (Base64 text) in place of the built-in one\n"
    "  --ca FILE           one more certificate authority (PEM) for the update and account servers\n"
    "  --account-base URL  the account server (https://HOST or http://HOST:PORT) in place of the built-in one\n"
    "  --browser PROGRAM   started with the address in place of the default browser\n";

// The argument keys of each command, optional ones in brackets.
const std::map<std::string, std::string>& command_arguments() {
  static const auto* keys = new std::map<std::string, std::string>{
      {"set_launcher_settings", "settings"},
      {"add_game", "name exe [cover] [app]"},
      {"recognise_game", "exe"},
      {"search_games", "name"},
      {"choose_game", "id app"},
      {"remove_game", "id"},
      {"set_game_cover", "id cover"},
      {"start_game", "id"},
      {"pick_file", "kind [title]"},
      {"account", "action [who] [data]"},
      {"open", "target"},
  };
  return *keys;
}

std::string command_list() {
  std::string text = "commands (JSON argument keys):\n";
  for (const std::string& name : zelk::app::command_names()) {
    text += "  " + name;
    if (auto it = command_arguments().find(name); it != command_arguments().end()) text += "  " + it->second;
    text += "\n";
  }
  return text;
}

int usage() {
  std::cerr << usage_text << command_list();
  return 2;
}

// Ends without running static destructors: a detached thread (a notice sound)
// may still run, and must not meet freed objects.
[[noreturn]] void finish(int code) {
  std::fflush(nullptr);
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(code);
}

// A queued notice (test_notice, an unlock) is shown to its end before the tool
// exits, so that its event is printed.
void wait_for_notices() {
  using namespace std::chrono_literals;
  for (int i = 0; i < 1200 && zelk::notices::process_notice_queue().running(); ++i) std::this_thread::sleep_for(50ms);
}

// Another update server, key or authority for this run; the shipped program has none.
bool read_update_option(const std::string& flag, const std::string& value, zelk::update::Settings& settings) {
  if (flag == "--update-base") {
    if (auto ok = zelk::update::check_base(value); !ok) {
      std::cerr << "zelkctl: " << ok.error() << "\n";
      return false;
    }
    settings.base = value;
    return true;
  }
  auto text = zelk::files::read_file(value);
  if (!text) {
    std::cerr << "zelkctl: cannot read " << value << "\n";
    return false;
  }
  (flag == "--ca" ? settings.extra_ca_pem : settings.public_key) = *text;
  return true;
}

}  // namespace

void zelkctl_record_pick(const std::string& path);
bool zelkctl_account_option(const std::string& flag, const std::string& value);
void zelkctl_use_account_options();

int main(int argc, char** argv) {
  if (argc == 1 || (argc == 2 && std::string(argv[1]) == "help")) {
    std::cout << usage_text << command_list();
    return 0;
  }
  int i = 1;
  zelk::update::Settings update_settings = zelk::update::built_in_settings();
  bool other_update_settings = false;
  for (; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--pick") {
      // A dialog gives absolute paths; so does --pick, from the current folder.
      std::error_code ec;
      auto picked = std::filesystem::absolute(argv[i + 1], ec).lexically_normal();
      zelkctl_record_pick(ec ? std::string(argv[i + 1]) : picked.string());
    } else if (flag == "--account-base" || flag == "--browser") {
      if (!zelkctl_account_option(flag, argv[i + 1])) return 2;
    } else if (flag == "--update-base" || flag == "--update-key" || flag == "--ca") {
      if (flag == "--ca" && !zelkctl_account_option(flag, argv[i + 1])) return 2;
      if (!read_update_option(flag, argv[i + 1], update_settings)) return 2;
      other_update_settings = true;
    } else {
      break;
    }
  }
  if (other_update_settings) zelk::update::use_settings(update_settings);
  zelkctl_use_account_options();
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
    finish(1);
  }
  auto a = answer.get();
  std::cout << (a.ok ? "" : "error: ") << a.body << std::endl;
  wait_for_notices();
  finish(a.ok ? 0 : 1);
}
