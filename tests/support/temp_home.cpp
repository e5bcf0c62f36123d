/*
 * Gives a test its own folder tree and environment, and undoes both on destruction. The
 * constructor makes the root first, then points the variables into it through set_env, which
 * remembers what the destructor must put back. The variables belong to the whole process, so homes
 * that overlap must end in reverse order.
 */
#include "support/temp_home.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zelk::testing {

TempHome::TempHome() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the real name is known after this call.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  std::filesystem::create_directories(local_app_data());
  set_env("HOME", root_.string());
  set_env("LOCALAPPDATA", local_app_data().string());
  set_env("XDG_DATA_HOME", (root_ / ".local/share").string());
  set_env("XDG_CONFIG_HOME", (root_ / ".config").string());
}

TempHome::~TempHome() {
  for (auto& [name, value] : saved_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void TempHome::set_env(const std::string& name, std::optional<std::string> value) {
  // A second change of the same name must not overwrite the value from before the test.
  if (!saved_.contains(name)) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value) setenv(name.c_str(), value->c_str(), 1);
  else unsetenv(name.c_str());
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("write failed: " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace zelk::testing
