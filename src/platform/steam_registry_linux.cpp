#include "platform/steam_registry.hpp"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <system_error>
#include <utility>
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
  // False when a platform condition ([$WIN32] ...) says the entry is not meant
  // for this system.
  bool meant_here = true;
};

// Steam's text key-values as Steam and hand edits leave them, read as leniently
// as other readers of the format: quoted or bare tokens, "//" comments and lines
// that begin with '/', the escapes \n \t \v \b \r \f \a \\ \? \" \', platform
// conditions after a name or a value, a bare value running to the end of its line,
// and stray words after a value ignored up to the end of the line. A file cut off
// (Steam stopped while writing it) keeps what was read before the cut: a value
// lost in a damaged file must not hide every other one.
class VdfReader {
 public:
  explicit VdfReader(std::string_view text) : s_(text) {}

  std::vector<VdfNode> read_all() {
    std::vector<VdfNode> nodes;
    read_list(nodes, 0);
    return nodes;
  }

 private:
  enum class Tok { end, open, close, word };

  bool at_line_end(std::size_t at) const { return at >= s_.size() || s_[at] == '\n' || s_[at] == '\r'; }
  static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
  bool comment_at(std::size_t at) const { return s_.substr(at, 2) == "//"; }
  void skip_line() {
    while (!at_line_end(i_)) ++i_;
  }

  // Blanks, line breaks and comments. A '/' opening a line is a comment too.
  void skip_space() {
    for (;;) {
      while (i_ < s_.size() && (is_blank(s_[i_]) || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
      if (i_ < s_.size() && (comment_at(i_) || (s_[i_] == '/' && line_opens_at(i_)))) {
        skip_line();
        continue;
      }
      return;
    }
  }
  // Blanks and a comment on the current line only.
  void skip_blanks() {
    while (i_ < s_.size() && is_blank(s_[i_])) ++i_;
    if (comment_at(i_)) skip_line();
  }
  bool line_opens_at(std::size_t at) const {
    while (at > 0 && is_blank(s_[at - 1])) --at;
    return at == 0 || s_[at - 1] == '\n' || s_[at - 1] == '\r';
  }

  // The character after a backslash; an unknown one keeps its backslash.
  static void unescape_into(std::string& out, char e) {
    static constexpr std::string_view escaped = "ntvbrfa\\?\"'";
    static constexpr std::string_view meant = "\n\t\v\b\r\f\a\\?\"'";
    const auto at = escaped.find(e);
    if (at == std::string_view::npos) out += '\\';
    out += at == std::string_view::npos ? e : meant[at];
  }

  // A quoted token; an unclosed quote ends the file.
  bool quoted(std::string& word) {
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"') {
      const char ch = s_[i_++];
      if (ch == '\\' && i_ < s_.size()) {
        unescape_into(word, s_[i_++]);
        continue;
      }
      word += ch;
    }
    if (i_ >= s_.size()) return false;
    ++i_;
    return true;
  }

  // A bare token: up to a blank, a line break, a quote or a brace (a name), or
  // to the end of the line less trailing blanks (a value).
  void bare(std::string& word, bool whole_line) {
    std::string raw;
    while (!at_line_end(i_) && s_[i_] != '"' && s_[i_] != '{' && s_[i_] != '}' && !comment_at(i_)) {
      if (!whole_line && (is_blank(s_[i_]) || s_[i_] == '[')) break;
      if (whole_line && s_[i_] == '[') break;
      raw += s_[i_++];
    }
    while (!raw.empty() && is_blank(raw.back())) raw.pop_back();
    for (std::size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '\\' && k + 1 < raw.size()) {
        unescape_into(word, raw[++k]);
        continue;
      }
      word += raw[k];
    }
  }

  Tok next(std::string& word, bool value) {
    skip_space();
    if (i_ >= s_.size()) return Tok::end;
    const char c = s_[i_];
    if (c == '{') return ++i_, Tok::open;
    if (c == '}') return ++i_, Tok::close;
    word.clear();
    if (c == '"') {
      if (!quoted(word)) return stop_ = true, Tok::end;
      return Tok::word;
    }
    bare(word, value);
    return Tok::word;
  }

  // A platform condition such as [$WIN32] or [!$X360 && $LINUX] on the same
  // line: whether it holds on this system (Linux, POSIX).
  bool condition_here() {
    skip_blanks();
    if (i_ >= s_.size() || s_[i_] != '[') return true;
    const auto close = s_.find(']', i_);
    const std::string_view inside =
        s_.substr(i_ + 1, close == std::string_view::npos ? std::string_view::npos : close - i_ - 1);
    i_ = close == std::string_view::npos ? s_.size() : close + 1;
    return holds(inside);
  }

  static bool holds(std::string_view expression) {
    // Terms joined by "||", each a run of factors joined by "&&".
    bool any = false;
    while (true) {
      const auto bar = expression.find("||");
      std::string_view term = expression.substr(0, bar);
      bool all = true;
      while (true) {
        const auto amp = term.find("&&");
        std::string_view factor = term.substr(0, amp);
        while (!factor.empty() && is_blank(factor.front())) factor.remove_prefix(1);
        while (!factor.empty() && is_blank(factor.back())) factor.remove_suffix(1);
        bool negate = false;
        while (factor.starts_with('!')) negate = !negate, factor.remove_prefix(1);
        if (factor.starts_with('$')) factor.remove_prefix(1);
        const bool known = text::ascii_iequals(factor, "LINUX") || text::ascii_iequals(factor, "POSIX");
        all = all && (known != negate);
        if (amp == std::string_view::npos) break;
        term.remove_prefix(amp + 2);
      }
      any = any || all;
      if (bar == std::string_view::npos) break;
      expression.remove_prefix(bar + 2);
    }
    return any;
  }

  // Entries up to the '}' that closes this level or the end of the text.
  void read_list(std::vector<VdfNode>& out, int depth) {
    std::string word;
    while (!stop_) {
      Tok t = next(word, false);
      if (t == Tok::end) return;
      if (t == Tok::close) {
        // At the top level it closes nothing: skipped.
        if (depth == 0) continue;
        return;
      }
      if (t == Tok::open) {
        // A section without a name: read, and kept out of every path.
        if (depth + 1 > max_nesting) return void(stop_ = true);
        std::vector<VdfNode> ignored;
        read_list(ignored, depth + 1);
        continue;
      }
      VdfNode node;
      node.name = std::move(word);
      node.meant_here = condition_here();
      std::string value;
      const std::size_t value_at = i_;
      Tok v = next(value, true);
      if (v == Tok::word) {
        node.text = std::move(value);
        node.meant_here = condition_here() && node.meant_here;
        // Words left on the line after a value are not another entry.
        skip_blanks();
        if (!at_line_end(i_) && s_[i_] != '"' && s_[i_] != '{' && s_[i_] != '}') skip_line();
      } else if (v == Tok::open) {
        if (depth + 1 > max_nesting) return void(stop_ = true);
        node.is_section = true;
        read_list(node.children, depth + 1);
      } else {
        // A name with nothing after it: dropped; a '}' still closes its level.
        i_ = value_at;
        if (v == Tok::end) return;
        continue;
      }
      out.push_back(std::move(node));
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
  bool stop_ = false;
};

// The text as UTF-8: a UTF-8 byte order mark dropped, UTF-16 with its mark (as
// some editors save) converted.
std::string vdf_as_utf8(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  const bool le = bytes.starts_with("\xFF\xFE");
  if (!le && !bytes.starts_with("\xFE\xFF")) return std::string(bytes);
  std::u16string units;
  for (std::size_t k = 2; k + 1 < bytes.size(); k += 2) {
    const auto lo = static_cast<unsigned char>(bytes[le ? k : k + 1]);
    const auto hi = static_cast<unsigned char>(bytes[le ? k + 1 : k]);
    units.push_back(static_cast<char16_t>(hi << 8 | lo));
  }
  return text::utf16_to_utf8(units);
}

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

// Steam may repeat a section; every one of that name is searched, first match
// wins. `here_only` keeps to the entries meant for this system.
const VdfNode* find_value(const std::vector<VdfNode>& nodes, const std::vector<std::string_view>& path, std::size_t at,
                          std::string_view value_name, bool here_only) {
  for (const auto& node : nodes) {
    if (here_only && !node.meant_here) continue;
    if (at == path.size()) {
      if (!node.is_section && text::ascii_iequals(node.name, value_name)) return &node;
      continue;
    }
    if (node.is_section && text::ascii_iequals(node.name, path[at]))
      if (auto* found = find_value(node.children, path, at + 1, value_name, here_only)) return found;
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
    if (auto folder = registry_vdf_value(*bytes, "Software\\Valve\\Steam", "SteamPath"))
      return {std::move(folder), registry};
  }
  const fs::path flatpak = steam_homes(home)[1];
  const fs::path snap = steam_homes(home)[2];
  for (const auto& [root, steam_home] :
       std::initializer_list<std::pair<fs::path, fs::path>>{{home / ".steam/steam", home},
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
  const std::string text = vdf_as_utf8(vdf_text);
  const std::vector<VdfNode> tree = VdfReader(text).read_all();
  std::vector<std::string_view> path{"Registry", "HKCU"};
  for (auto part : split_key(key_path)) path.push_back(part);
  // An entry marked for another system is taken only when none is meant for this one.
  const VdfNode* node = find_value(tree, path, 0, value_name, true);
  if (!node) node = find_value(tree, path, 0, value_name, false);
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
