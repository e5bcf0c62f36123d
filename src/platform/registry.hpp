#pragma once
// The values of HKEY_CURRENT_USER that the program reads and writes. On Linux the
// program's own keys live in a small JSON file under $XDG_CONFIG_HOME; tests use
// MemoryRegistry.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelk::platform {

// The text as UTF-16 followed by one 0 unit: the form of every wide string handed
// to the registry.
std::u16string to_wide(std::string_view text);

enum class RegType : std::uint32_t {
  none = 0,
  sz = 1,
  expand_sz = 2,
  binary = 3,
  dword = 4,
  multi_sz = 7,
  qword = 11,
};

// A value as the registry keeps it: its type and its raw data (for the string
// types, UTF-16LE units including the terminating 0).
struct RegValue {
  RegType type = RegType::none;
  std::string data;
  bool operator==(const RegValue&) const = default;
};

RegValue reg_sz(std::string_view text);

// Key paths use backslashes ("Software\Microsoft\..."); keys and value names are
// compared without regard to ASCII case, as the registry does.
class Registry {
 public:
  virtual ~Registry() = default;
  // nullopt when the key or the value does not exist.
  virtual std::optional<RegValue> get(std::string_view key, std::string_view name) = 0;
  // Writes one value, creating the key when needed; other values stay as they are.
  virtual Status set(std::string_view key, std::string_view name, const RegValue& value) = 0;

  // A REG_SZ value read into a buffer of `buffer_units` UTF-16 units: nothing when
  // it is missing, of another type (REG_EXPAND_SZ included) or does not fit; the
  // terminating 0 unit dropped, lone surrogates as U+FFFD.
  std::optional<std::string> get_sz(std::string_view key, std::string_view name, std::size_t buffer_units);
  Status set_sz(std::string_view key, std::string_view name, std::string_view text) {
    return set(key, name, reg_sz(text));
  }
};

// In memory; for tests.
class MemoryRegistry final : public Registry {
 public:
  std::optional<RegValue> get(std::string_view key, std::string_view name) override;
  Status set(std::string_view key, std::string_view name, const RegValue& value) override;
  std::size_t writes() const { return writes_; }

 private:
  std::mutex mutex_;
  std::map<std::string, RegValue> values_;  // folded "key\0name"
  std::size_t writes_ = 0;
};

// The Linux store of the program's own keys: one JSON file, rewritten atomically
// on each set, read afresh on each get. Form:
//   {"Software\\...\\Zelk": {"InstallLocation": {"type": "REG_SZ", "value": "/opt/zelk"}}}
// Types: REG_SZ and REG_EXPAND_SZ with a string, REG_DWORD and REG_QWORD with a
// number, REG_BINARY with hexadecimal text. A damaged file reads as empty and is
// only replaced by the next set.
class FileRegistry final : public Registry {
 public:
  explicit FileRegistry(std::filesystem::path file) : file_(std::move(file)) {}
  std::optional<RegValue> get(std::string_view key, std::string_view name) override;
  Status set(std::string_view key, std::string_view name, const RegValue& value) override;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

// $XDG_CONFIG_HOME when absolute, else $HOME/.config, joined with "Zelk" and
// "registry.json".
Result<std::filesystem::path> user_registry_file();

// The process's HKEY_CURRENT_USER: the file store at user_registry_file(), found
// anew on each call (nothing when no home is known: every get gives nothing and
// every set fails).
Registry& user_registry();

}  // namespace zelk::platform
