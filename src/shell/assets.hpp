#pragma once
// The front-end files carried in the executable, and how they are served: media
// type by kind, and the content-security policy sent with every page.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::shell {

// The keys of the table ("/index.html", "/themes/zelk/theme.css"...), in byte order.
std::vector<std::string_view> asset_paths();

// The file's bytes, decompressed whole; nullopt when no key is exactly `path`.
std::optional<std::string> asset_bytes(std::string_view path);

// "text/html", "text/javascript"... by the file's extension; "application/octet-stream"
// for an unknown one.
std::string_view media_type_of(std::string_view path);

// The policy text, without any hash source.
const std::string& base_policy();

// The hash sources every page gets ('sha256-…' of scripts the shell itself puts
// in pages) and those of one page, in ascending byte order. Our bridge script is a
// user script, outside the policy, so both lists are empty today.
const std::vector<std::string>& shared_script_hashes();
std::vector<std::string> page_script_hashes(std::string_view page_path);

// The policy for one page: base_policy() with the page's hash sources appended
// to "script-src".
std::string page_policy(std::string_view page_path);

// What the scheme handler sends for a path.
struct ServedFile {
  std::string bytes;
  std::string media_type;
  std::optional<std::string> policy;  // set for HTML pages
};
std::optional<ServedFile> serve_asset(std::string_view path);

}  // namespace zelk::shell
