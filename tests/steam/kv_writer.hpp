/*
 * Appends each entry to one string as a type byte, a NUL-terminated name and the value; calls
 * chain, and each open() needs its own close() before finish().
 */
#pragma once
// Builds Steam binary key-value bytes for tests.
#include <cstdint>
#include <string>
#include <string_view>

namespace zelk::steam {

class KvWriter {
 public:
  KvWriter& open(std::string_view name) { return tag(0, name); }
  KvWriter& text(std::string_view name, std::string_view value) {
    tag(1, name);
    bytes_ += value;
    bytes_.push_back('\0');
    return *this;
  }
  KvWriter& number(std::string_view name, std::uint32_t value) {
    tag(2, name);
    // Lowest byte first, whatever the host's order: 480 (0x1E0) becomes E0 01 00 00.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    return *this;
  }
  KvWriter& close() {
    bytes_.push_back('\x08');
    return *this;
  }
  // The outer list's end marker.
  std::string finish() { return bytes_ + '\x08'; }

 private:
  KvWriter& tag(char type, std::string_view name) {
    bytes_.push_back(type);
    bytes_ += name;
    bytes_.push_back('\0');
    return *this;
  }
  std::string bytes_;
};

}  // namespace zelk::steam
