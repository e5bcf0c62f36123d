#pragma once
// The launcher settings "zelk-launcher.json".
#include <filesystem>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"

namespace zelk::settings {

inline constexpr const char* launcher_file_name = "zelk-launcher.json";
// Where a file that does not read is kept when a save replaces it ("-2" and so on
// after the stem when that name is taken).
inline constexpr const char* damaged_launcher_file_name = "zelk-launcher.damaged.json";

struct Launcher {
  bool intro = true;
  bool sounds = true;
  std::string notice_place = "right";
  std::string notice_size = "medium";
  bool hover = true;
  bool discord = false;
  std::string discord_app;
  std::string theme = "zelk";
  bool operator==(const Launcher&) const = default;
};

Launcher default_launcher_settings();
Launcher load_launcher_settings(const std::filesystem::path& data_folder);
// A file that is there but does not read is set aside first (and the log says
// where), so that the values the reader could not use are not lost.
Status save_launcher_settings(Launcher settings);

// The reader's rules applied to a JSON value (object or array of at most eight);
// the error is the decoder's description ("invalid type: ..., expected struct Launcher").
Result<Launcher> decode_launcher(const Json& value);
Json launcher_to_json(const Launcher& settings);

}  // namespace zelk::settings
