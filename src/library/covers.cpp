/*
 * Stores a game's cover as an image file named after the game's id, and checks, serves and cleans
 * up those files. Names given by callers are checked before they are joined to the covers folder.
 * copy_cover writes the new file but leaves covers with other extensions in place, so that a
 * caller can save the library first and call remove_other_covers afterwards. Extensions are judged
 * by the image_types table, and the bytes of a picked file by sniffed_image_type.
 */
#include "library/covers.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "base/errors.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "library/library_file.hpp"

namespace zelk::library {
namespace {

struct ImageType {
  std::string_view extension;
  std::string_view media_type;
};

// In the order in which leftover covers are removed.
constexpr std::array<ImageType, 5> image_types{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"gif", "image/gif"},
}};

}  // namespace

fs::path covers_folder(const fs::path& data_folder) { return library_folder(data_folder) / "covers"; }

// Gives the lower-case extension without its dot, or an empty string when there is none: "Art.PNG"
// gives "png", while ".png", "cover." and ".." give nothing.
std::string image_extension(const fs::path& path) {
  fs::path name = path.filename();
  const std::string& s = name.native();
  if (s.empty() || s == "..") return {};
  std::size_t dot = s.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = s.substr(dot + 1);
  if (ext.empty() || !text::is_valid_utf8(ext)) return {};
  return text::ascii_lower(ext);
}

// The match is exact, so the extension has to be in lower case and without its dot, as
// image_extension returns it.
std::optional<std::string_view> image_media_type(std::string_view ext) {
  for (const ImageType& t : image_types) {
    if (t.extension == ext) return t.media_type;
  }
  return std::nullopt;
}

bool is_file_safe_id(std::string_view id) { return files::is_safe_name(id, "-"); }

bool is_valid_cover_name(std::string_view name) {
  if (!files::is_safe_name(name, "-_.")) return false;
  return image_media_type(image_extension(fs::path(std::string(name)))).has_value();
}

Result<std::string> copy_cover(const fs::path& data_folder, std::string_view id, const fs::path& source) {
  std::string ext = image_extension(source);
  if (!image_media_type(ext)) return fail(bad_image_text);
  // The id names a file: one that could leave the covers folder is refused.
  if (!is_file_safe_id(id)) return fail(bad_game_id_text);
  fs::path folder = covers_folder(data_folder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(os_error_text(ec.value()));
  // The source's extension is kept: id "doom" with "Art.JPG" becomes "doom.jpg". A later png gets
  // a name of its own, which is why older covers need a separate removal.
  std::string name = std::string(id) + "." + ext;
  // Read and checked before the write, so a refused picture leaves an existing cover of the same
  // name as it was.
  std::string bytes = ZELK_TRY(read_picked_cover(source));
  auto written = files::write_file_atomic(folder / name, bytes);
  if (!written) return fail("copie de la couverture : " + written.error());
  return name;
}

// Tries every known extension for this id: with "doom.png" kept, the jpg, jpeg, webp and gif files
// of "doom" are removed. A missing file or a failed removal is ignored, so a leftover may stay.
void remove_other_covers(const fs::path& data_folder, std::string_view id, std::string_view kept_name) {
  if (!is_file_safe_id(id)) return;
  fs::path folder = covers_folder(data_folder);
  for (const ImageType& t : image_types) {
    std::string name = std::string(id) + "." + std::string(t.extension);
    if (name == kept_name) continue;
    std::error_code ec;
    fs::remove(folder / name, ec);
  }
}

void delete_cover(const fs::path& data_folder, std::string_view name) {
  if (!is_valid_cover_name(name)) return;
  std::error_code ec;
  fs::remove(covers_folder(data_folder) / std::string(name), ec);
}

// Fits only where no library save has to come between the two steps; otherwise a failed save would
// leave the library naming a cover already removed.
Result<std::string> import_cover(const fs::path& data_folder, std::string_view id, const fs::path& source) {
  std::string name = ZELK_TRY(copy_cover(data_folder, id, source));
  remove_other_covers(data_folder, id, name);
  return name;
}

// Tells whether copy_cover could have given this name. The extension is compared as it stands, so
// "doom.PNG" is left out and the clean-up spares it.
bool is_made_cover_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  if (!is_file_safe_id(name.substr(0, dot))) return false;
  const std::string_view ext = name.substr(dot + 1);
  return std::any_of(image_types.begin(), image_types.end(), [&](const ImageType& t) { return t.extension == ext; });
}

// Returns how many files were removed, and 0 when the library can't tell which covers are in use.
// The lock has to be held throughout, or a cover just copied but not yet named by a saved library
// would look unused.
std::size_t remove_unnamed_covers(const LibraryLock& lock, const fs::path& data_folder) {
  auto games = load_library_for_change(lock, data_folder);
  if (!games) return 0;
  std::error_code ec;
  // Missing, or set aside just now as damaged: nothing tells which covers are used.
  if (!fs::is_regular_file(library_path(data_folder), ec)) return 0;
  const std::string_view aside_name = damaged_library_file_name;
  const std::string_view aside_stem = aside_name.substr(0, aside_name.rfind('.'));  // "-2" and so on follow it
  for (fs::directory_iterator it(library_folder(data_folder), ec), end; !ec && it != end; it.increment(ec)) {
    // The library set aside may name covers that the present one doesn't, so nothing is removed
    // while such a file exists.
    if (it->path().filename().native().starts_with(aside_stem)) return 0;
  }
  // A listing that broke off may have missed a set-aside file, so it stops the clean-up too.
  if (ec) return 0;
  std::vector<std::string> named;
  for (const Game& g : *games) named.push_back(g.cover);
  // Collected first and removed afterwards, so that the folder doesn't change under the iterator.
  std::vector<fs::path> unnamed;
  for (fs::directory_iterator it(covers_folder(data_folder), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    std::error_code kind_ec;
    // symlink_status doesn't follow links, so a link is skipped rather than judged by its target.
    if (!fs::is_regular_file(it->symlink_status(kind_ec)) || kind_ec) continue;
    if (!is_made_cover_name(name)) continue;
    if (std::find(named.begin(), named.end(), name) == named.end()) unnamed.push_back(it->path());
  }
  std::size_t removed = 0;
  for (const fs::path& path : unnamed) {
    std::error_code rm_ec;
    // remove returns false for a file that was already gone, so only removals made here are
    // counted.
    if (fs::remove(path, rm_ec)) ++removed;
  }
  return removed;
}

std::optional<std::string_view> sniffed_image_type(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (b.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "image/gif";
  // RIFF holds other formats too: bytes 4 to 7 are a size and the format's name follows at 8,
  // hence the minimum of 12 bytes.
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

Result<std::string> read_picked_cover(const fs::path& source) {
  auto file = files::open_plain_file(source);
  if (!file) {
    if (file.error().code == ELOOP) return fail(image_is_link_text);
    if (file.error().code == EINVAL || file.error().code == EISDIR) return fail(image_not_a_file_text);
    return fail("copie de la couverture : " + file.error().text());
  }
  auto bytes = files::read_open_file(*file, cover_size_limit);
  if (!bytes) {
    if (bytes.error().code == EFBIG) return fail(image_too_large_text);
    return fail("copie de la couverture : " + bytes.error().text());
  }
  // The extension alone decides nothing: a text file named .png is no picture.
  if (!sniffed_image_type(*bytes)) return fail(not_an_image_text);
  return std::move(*bytes);
}

std::optional<std::string> cover_page_url(const fs::path& data_folder, std::string_view cover_name) {
  if (!is_valid_cover_name(cover_name)) return std::nullopt;
  auto stamp = files::plain_file_stamp(covers_folder(data_folder) / std::string(cover_name));
  if (!stamp) return std::nullopt;
  // The query changes when the file is replaced under the same name, so a browser doesn't go on
  // showing its cached picture.
  return std::string(covers_route) + std::string(cover_name) + "?v=" + std::to_string(stamp->size) + "-" +
         std::to_string(stamp->mtime_ns) + "-" + std::to_string(stamp->inode);
}

std::optional<CoverFile> open_cover(const fs::path& data_folder, std::string_view cover_name) {
  if (!is_valid_cover_name(cover_name)) return std::nullopt;
  auto type = image_media_type(image_extension(fs::path(std::string(cover_name))));
  auto file = files::open_plain_file(covers_folder(data_folder) / std::string(cover_name));
  if (!type || !file) return std::nullopt;
  return CoverFile{std::move(*file), *type};
}

// Takes the path as given, so a name from outside has to be checked first, as cover_data_url does.
// The media type comes from the extension, not from the bytes.
std::optional<std::string> image_data_url(const fs::path& path) {
  auto bytes = files::read_file(path);
  if (!bytes) return std::nullopt;
  auto type = image_media_type(image_extension(path));
  if (!type) return std::nullopt;
  return "data:" + std::string(*type) + ";base64," + text::base64_encode(*bytes);
}

std::optional<std::string> cover_data_url(const fs::path& data_folder, std::string_view cover_name) {
  if (!is_valid_cover_name(cover_name)) return std::nullopt;
  return image_data_url(covers_folder(data_folder) / std::string(cover_name));
}

}  // namespace zelk::library
