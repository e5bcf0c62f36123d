#include "library/covers.hpp"

#include <array>
#include <system_error>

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
  std::string name = std::string(id) + "." + ext;
  auto bytes = files::read_file(source);
  if (!bytes) return fail("copie de la couverture : " + bytes.error().text());
  auto written = files::write_file_atomic(folder / name, *bytes);
  if (!written) return fail("copie de la couverture : " + written.error());
  return name;
}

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

Result<std::string> import_cover(const fs::path& data_folder, std::string_view id, const fs::path& source) {
  std::string name = ZELK_TRY(copy_cover(data_folder, id, source));
  remove_other_covers(data_folder, id, name);
  return name;
}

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
