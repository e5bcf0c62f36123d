#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "shell/asset_data.hpp"

namespace zelk::shell {
namespace {

const AssetRecord* find_record(std::string_view path) {
  const AssetRecord* begin = asset_records;
  const AssetRecord* end = asset_records + asset_record_count;
  auto it = std::lower_bound(begin, end, path,
                             [](const AssetRecord& r, std::string_view p) { return std::string_view(r.path) < p; });
  if (it == end || std::string_view(it->path) != path) return nullptr;
  return it;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::vector<std::string_view> asset_paths() {
  std::vector<std::string_view> out;
  out.reserve(asset_record_count);
  for (std::size_t i = 0; i < asset_record_count; ++i) out.emplace_back(asset_records[i].path);
  return out;
}

std::optional<std::string> asset_bytes(std::string_view path) {
  const AssetRecord* r = find_record(path);
  if (!r) return std::nullopt;
  std::string out(r->file_size, '\0');
  std::size_t size = out.size();
  auto rc = BrotliDecoderDecompress(r->stream_size, asset_blob + r->offset, &size,
                                    reinterpret_cast<std::uint8_t*>(out.data()));
  // The streams were made by our own build; a broken one is a bug.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != r->file_size) return std::nullopt;
  return out;
}

std::string_view media_type_of(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".txt", "text/plain"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".png", "image/png"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
  }};
  for (auto& [ext, type] : types) {
    if (ends_with(path, ext)) return type;
  }
  return "application/octet-stream";
}

const std::string& base_policy() {
  // Our IPC goes through the web view's message channel, not over http, so
  // "connect-src" names no http endpoint. The one folder it opens is the
  // sounds': the engine cannot play <audio> from our scheme, so the page
  // fetches each sound and decodes it itself. Nothing else can be fetched.
  static const std::string* policy = new std::string(
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
      "media-src 'self'; font-src 'self' data:; connect-src ipc: zelk://localhost/sounds/; object-src 'none'; "
      "base-uri 'none'; frame-src 'none'; form-action 'none'");
  return *policy;
}

const std::vector<std::string>& shared_script_hashes() {
  static const auto* hashes = new std::vector<std::string>();
  return *hashes;
}

std::vector<std::string> page_script_hashes(std::string_view page_path) {
  // Both pages carry no inline script.
  (void)page_path;
  return {};
}

std::string page_policy(std::string_view page_path) {
  std::vector<std::string> hashes = shared_script_hashes();
  for (auto& h : page_script_hashes(page_path)) hashes.push_back(h);
  std::sort(hashes.begin(), hashes.end());
  std::string policy = base_policy();
  if (hashes.empty()) return policy;
  std::string extra;
  for (auto& h : hashes) extra += " " + h;
  const std::string key = "script-src 'self'";
  auto at = policy.find(key);
  policy.insert(at + key.size(), extra);
  return policy;
}

std::optional<ServedFile> serve_asset(std::string_view path) {
  auto bytes = asset_bytes(path);
  if (!bytes) return std::nullopt;
  ServedFile f;
  f.bytes = std::move(*bytes);
  f.media_type = std::string(media_type_of(path));
  if (f.media_type == "text/html") f.policy = page_policy(path);
  return f;
}

}  // namespace zelk::shell
