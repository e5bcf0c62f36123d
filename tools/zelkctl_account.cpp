// --account-base, --browser and --ca: the account server, the browser and one
// more certificate authority for the account commands of this run. The shipped
// program has none of them.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "account/config.hpp"
#include "base/files.hpp"
#include "platform/spawn.hpp"

namespace {

std::optional<zelk::account::AccountConfig>& pending() {
  static std::optional<zelk::account::AccountConfig> config;
  return config;
}

zelk::account::AccountConfig& edited() {
  if (!pending()) pending() = zelk::account::account_config();
  return *pending();
}

}  // namespace

bool zelkctl_account_option(const std::string& flag, const std::string& value) {
  if (flag == "--account-base") {
    if (!(value.starts_with("https://") || value.starts_with("http://")) || value.ends_with("/")) {
      std::cerr << "zelkctl: --account-base takes a scheme and a host, without a trailing slash\n";
      return false;
    }
    edited().base = value;
    return true;
  }
  if (flag == "--browser") {
    std::filesystem::path program = value;
    if (value.find('/') == std::string::npos) program = zelk::platform::find_in_path(value);
    if (program.empty()) {
      std::cerr << "zelkctl: no program " << value << "\n";
      return false;
    }
    // Started with the address as its one argument, no shell, not waited for.
    edited().open_address = [program](const std::string& address) -> zelk::Status {
      auto child = zelk::platform::spawn_program({program.string(), address}, {});
      if (!child) return zelk::fail(child.error());
      return {};
    };
    return true;
  }
  auto text = zelk::files::read_file(value);
  if (!text) {
    std::cerr << "zelkctl: cannot read " << value << "\n";
    return false;
  }
  edited().extra_ca_pem = *text;
  return true;
}

void zelkctl_use_account_options() {
  if (pending()) zelk::account::set_account_config(*pending());
}
