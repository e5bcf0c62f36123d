#pragma once
// A private temporary home for one test: LOCALAPPDATA, HOME and the XDG folders
// point inside it while the object lives.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace zelk::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path local_app_data() const { return root_ / "appdata"; }
  std::filesystem::path data_folder() const { return local_app_data() / "Zelk"; }

  // Sets (or with nullopt, removes) an environment variable until destruction.
  void set_env(const std::string& name, std::optional<std::string> value);

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Writes a file, creating its folders.
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

}  // namespace zelk::testing
