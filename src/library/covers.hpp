#pragma once
// Game covers (one image per game in the covers folder, named by the game id) and
// images turned into "data:" URLs for the page.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "base/result.hpp"
#include "library/library_file.hpp"

namespace zelk::library {

namespace fs = std::filesystem;

inline constexpr const char* bad_image_text = "image attendue (png, jpg, webp ou gif)";
inline constexpr const char* bad_game_id_text = "identifiant de jeu invalide";
// A picked cover is refused, before anything is copied, when it is not what it claims.
inline constexpr const char* not_an_image_text = "ce fichier n’est pas une image png, jpg, webp ou gif";
inline constexpr const char* image_too_large_text = "image trop lourde : 16 Mo au plus";
inline constexpr const char* image_is_link_text = "la couverture est un lien symbolique : choisis l’image elle-même";
inline constexpr const char* image_not_a_file_text = "la couverture n’est pas un fichier ordinaire";

// The most a picked cover may weigh; covers already in the folder are served whatever their size.
inline constexpr std::size_t cover_size_limit = 16u << 20;

// Where the page asks for covers: this prefix, then the cover's file name.
inline constexpr std::string_view covers_route = "/covers/";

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

// A file name as the cover import makes them: a file-safe id, a dot and one of
// the accepted extensions in lower case.
bool is_made_cover_name(std::string_view name);

// Removes the covers that no game of the library names: only files whose name the
// import could have made; every other file of the folder is the user's. Run under
// the lock, which every import holds until the library names its file, so a cover
// being added is never taken for a leftover. Nothing is removed unless the library
// file exists and reads whole, and no damaged library lies set aside (the user
// may bring it back, with the covers it names). Gives how many files went.
std::size_t remove_unnamed_covers(const LibraryLock& lock, const fs::path& data_folder);

// The media type of image bytes by their first bytes (PNG, JPEG, WebP, GIF), or nothing.
std::optional<std::string_view> sniffed_image_type(std::string_view bytes);

// The bytes of a picked cover, or the French text of why it is refused: a link,
// not a regular file, above the limit, or not one of the four image kinds.
Result<std::string> read_picked_cover(const fs::path& source);

// The page's address of a game's cover: the route, the name, and "?v=" with a key
// that changes with the file (size, change time, inode), so that the engine keeps
// each picture once and takes a new one as soon as the file changes. Nothing for
// a name that may not name a file, a missing file, or one that is not a regular
// file (a link is not followed).
std::optional<std::string> cover_page_url(const fs::path& data_folder, std::string_view cover_name);

// A cover opened for serving to the page, by the file name that follows the
// route; nothing for a name that is not a cover name, a link, or no regular file.
struct CoverFile {
  files::PlainFile file;
  std::string_view media_type;
};
std::optional<CoverFile> open_cover(const fs::path& data_folder, std::string_view cover_name);

// "data:<type>;base64,<bytes>" of an image file, or nothing.
std::optional<std::string> image_data_url(const fs::path& path);

// The data URL of a game's cover from its (checked) cover name, or nothing.
std::optional<std::string> cover_data_url(const fs::path& data_folder, std::string_view cover_name);

}  // namespace zelk::library
