#pragma once
// For harnesses whose reader takes files: a folder of this fuzzing process's own,
// removed when the process ends, and the input's bytes written into one of its
// files.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zelk::fuzz {

inline std::filesystem::path own_folder(std::string_view name) {
  struct Owned {
    std::filesystem::path path;
    ~Owned() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static std::vector<Owned> owned;
  auto folder =
      std::filesystem::temp_directory_path() / ("zelk-fuzz-" + std::string(name) + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  owned.push_back({folder});
  return folder;
}

inline void put_file(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zelk::fuzz
