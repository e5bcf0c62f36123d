#pragma once
// Game covers (one image per game in the covers folder, named by the game id) and
// images turned into "data:" URLs for the page.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelk::library {

namespace fs = std::filesystem;

inline constexpr const char* bad_image_text = "image attendue (png, jpg, webp ou gif)";
inline constexpr const char* bad_game_id_text = "identifiant de jeu invalide";

fs::path covers_folder(const fs::path& data_folder);

// The lower-cased extension of the path's file name ("" for none, a leading-dot
// name, "..", or a name whose extension is not valid UTF-8).
std::string image_extension(const fs::path& path);

// The media type of an accepted extension (png, jpg, jpeg, webp, gif), or nothing.
std::optional<std::string_view> image_media_type(std::string_view lower_extension);

// A game id as this program makes them: ASCII letters, digits and '-', not empty.
// Only such an id may name a file.
bool is_file_safe_id(std::string_view id);

// A cover name that may name a file in the covers folder: one plain file name
// (ASCII letters, digits, '-', '_', '.'; not "." or "..") with an accepted image
// extension. Names from the library file are checked with this before use.
bool is_valid_cover_name(std::string_view name);

// Copies the picked image to the covers folder as "<id>.<ext>", replacing a file of
// that name; gives the new name. Other-type covers of the id are left in place:
// remove_other_covers does that once the library names the new file.
Result<std::string> copy_cover(const fs::path& data_folder, std::string_view id, const fs::path& source);

// Removes "<id>.<ext>" for every accepted extension but the kept name's; failures ignored.
void remove_other_covers(const fs::path& data_folder, std::string_view id, std::string_view kept_name);

// Removes one cover file by name when the name is valid; failures ignored.
void delete_cover(const fs::path& data_folder, std::string_view name);

// copy_cover then remove_other_covers.
Result<std::string> import_cover(const fs::path& data_folder, std::string_view id, const fs::path& source);

// "data:<type>;base64,<bytes>" of an image file, or nothing.
std::optional<std::string> image_data_url(const fs::path& path);

// The data URL of a game's cover from its (checked) cover name, or nothing.
std::optional<std::string> cover_data_url(const fs::path& data_folder, std::string_view cover_name);

}  // namespace zelk::library
