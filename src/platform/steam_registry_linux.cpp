#include "platform/steam_registry.hpp"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <memory>
#include <system_error>
#include <vector>

#include "base/files.hpp"
#include "base/text.hpp"

namespace zelk::platform {
namespace {

namespace fs = std::filesystem;

// Steam's registry.vdf is a few KiB; a file far larger is not one.
constexpr std::size_t registry_read_limit = 16u << 20;
constexpr int max_nesting = 64;

// A text key-value tree: a node holds a text or children.
struct VdfNode {
  std::string name;
  std::string text;
  std::vector<VdfNode> children;
  bool is_section = false;
};

class VdfReader {
 public:
  explicit VdfReader(std::string_view text) : s_(text) {}

  // The top level as a list of nodes; nothing when the text is not well formed.
  std::optional<std::vector<VdfNode>> read_all() {
    std::vector<VdfNode> nodes;
    if (!read_list(nodes, 0, false)) return std::nullopt;
    return nodes;
  }

 private:
  enum class Tok { end, open, close, word, bad };

  void skip_blank() {
    for (;;) {
      while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
      if (s_.substr(i_, 2) == "//") {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
        continue;
      }
      return;
    }
  }

  Tok next(std::string& word) {
    skip_blank();
    if (i_ >= s_.size()) return Tok::end;
    char c = s_[i_];
    if (c == '{') return ++i_, Tok::open;
    if (c == '}') return ++i_, Tok::close;
    word.clear();
    if (c == '"') {
      ++i_;
      while (i_ < s_.size() && s_[i_] != '"') {
        char ch = s_[i_++];
        if (ch == '\\' && i_ < s_.size()) {
          char e = s_[i_++];
          switch (e) {
            case 'n': word += '\n'; break;
            case 't': word += '\t'; break;
            case '\\': word += '\\'; break;
            case '"': word += '"'; break;
            default: word += '\\'; word += e;
          }
          continue;
        }
        word += ch;
      }
      if (i_ >= s_.size()) return Tok::bad;  // unclosed quote
      ++i_;
      return Tok::word;
    }
    while (i_ < s_.size() && s_[i_] != ' ' && s_[i_] != '\t' && s_[i_] != '\r' && s_[i_] != '\n' && s_[i_] != '{' &&
           s_[i_] != '}' && s_[i_] != '"')
      word += s_[i_++];
    return Tok::word;
  }

  // Skips a platform condition such as [$WIN32] after a value or a section name.
  void skip_condition() {
    skip_blank();
    if (i_ < s_.size() && s_[i_] == '[') {
      auto close = s_.find(']', i_);
      i_ = close == std::string_view::npos ? s_.size() : close + 1;
    }
  }

  bool read_list(std::vector<VdfNode>& out, int depth, bool nested) {
    std::string word;
    for (;;) {
      Tok t = next(word);
      if (t == Tok::end) return !nested;
      if (t == Tok::close) return nested;
      if (t != Tok::word) return false;
      VdfNode node;
      node.name = std::move(word);
      skip_condition();
      std::string value;
      Tok v = next(value);
      if (v == Tok::word) {
        node.text = std::move(value);
        skip_condition();
      } else if (v == Tok::open) {
        if (depth + 1 > max_nesting) return false;
        node.is_section = true;
        if (!read_list(node.children, depth + 1, true)) return false;
      } else {
        return false;
      }
      out.push_back(std::move(node));
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

std::vector<std::string_view> split_key(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    auto cut = path.find('\\');
    if (cut != 0) parts.push_back(path.substr(0, cut));
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return parts;
}

// Steam may repeat a section; every one of that name is searched, first match wins.
const VdfNode* find_value(const std::vector<VdfNode>& nodes, const std::vector<std::string_view>& path, std::size_t at,
                          std::string_view value_name) {
  for (const auto& node : nodes) {
    if (at == path.size()) {
      if (!node.is_section && text::ascii_iequals(node.name, value_name)) return &node;
      continue;
    }
    if (node.is_section && text::ascii_iequals(node.name, path[at]))
      if (auto* found = find_value(node.children, path, at + 1, value_name)) return found;
  }
  return nullptr;
}

// A Windows string value must fit, with its NUL, in 1024 UTF-16 units.
std::optional<std::string> as_registry_text(std::string value) {
  if (value.empty()) return std::nullopt;
  value = text::lossy_utf8(value);
  if (text::utf8_to_utf16(value).size() + 1 > 1024) return std::nullopt;
  // Text after an embedded NUL is not part of a Windows string.
  if (auto nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<fs::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return fs::path(home);
}

// The homes Steam may run in: the user's own, and those that its Flatpak and its
// Snap give it. Each keeps its own .steam/registry.vdf.
std::vector<fs::path> steam_homes(const fs::path& home) {
  return {home, home / ".var/app/com.valvesoftware.Steam", home / "snap/steam/common"};
}

fs::path registry_file_of(const fs::path& steam_home) { return steam_home / ".steam" / "registry.vdf"; }

// The Steam installation in use: its folder and the registry.vdf it keeps.
struct SteamInstall {
  std::optional<std::string> folder;
  fs::path registry;
};

// The first registry.vdf that names Steam's folder; else the first of Steam's
// usual install roots (native, Debian's package, Flatpak, Snap), with the
// registry.vdf of the home it lies in.
SteamInstall find_steam_install(const fs::path& home) {
  for (const fs::path& h : steam_homes(home)) {
    const fs::path registry = registry_file_of(h);
    auto bytes = files::read_file(registry, registry_read_limit);
    if (!bytes) continue;
    if (auto folder = registry_vdf_value(*bytes, "Software\\Valve\\Steam", "SteamPath")) return {std::move(folder), registry};
  }
  const fs::path flatpak = steam_homes(home)[1];
  const fs::path snap = steam_homes(home)[2];
  for (const auto& [root, steam_home] : std::initializer_list<std::pair<fs::path, fs::path>>{
           {home / ".steam/steam", home},
           {home / ".steam/root", home},
           {home / ".local/share/Steam", home},
           {home / ".steam/debian-installation", home},
           {flatpak / ".local/share/Steam", flatpak},
           {snap / ".local/share/Steam", snap}}) {
    std::error_code ec;
    if (fs::is_directory(root, ec)) return {root.string(), registry_file_of(steam_home)};
  }
  return {std::nullopt, registry_file_of(home)};
}

}  // namespace

std::optional<std::string> registry_vdf_value(std::string_view vdf_text, std::string_view key_path,
                                              std::string_view value_name) {
  auto tree = VdfReader(vdf_text).read_all();
  if (!tree) return std::nullopt;
  std::vector<std::string_view> path{"Registry", "HKCU"};
  for (auto part : split_key(key_path)) path.push_back(part);
  const VdfNode* node = find_value(*tree, path, 0, value_name);
  if (!node) return std::nullopt;
  return as_registry_text(node->text);
}

std::optional<std::string> read_hkcu_text(std::string_view key_path, std::string_view value_name) {
  // Only Steam's own keys are mirrored on this system.
  const auto parts = split_key(key_path);
  if (parts.size() < 3 || !text::ascii_iequals(parts[0], "Software") || !text::ascii_iequals(parts[1], "Valve") ||
      !text::ascii_iequals(parts[2], "Steam"))
    return std::nullopt;
  auto home = home_folder();
  if (!home) return std::nullopt;
  // Every value comes from the installation whose folder is used, so that a
  // Flatpak or Snap Steam gives its own signed-in user.
  SteamInstall install = find_steam_install(*home);
  if (parts.size() == 3 && text::ascii_iequals(value_name, "SteamPath")) return install.folder;
  auto bytes = files::read_file(install.registry, registry_read_limit);
  if (!bytes) return std::nullopt;
  return registry_vdf_value(*bytes, key_path, value_name);
}

}  // namespace zelk::platform
