#pragma once
// UTF-8 / UTF-16 and Unicode properties (ICU underneath).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::text {

// Decodes UTF-8 into code points; each invalid sequence becomes U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);
std::string encode_utf8(std::u32string_view code_points);
void append_utf8(std::string& out, char32_t cp);

// Invalid UTF-8 replaced by U+FFFD (one per maximal invalid subsequence).
std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// How many bytes at the start are valid UTF-8: where the first fault lies.
std::size_t valid_utf8_length(std::string_view bytes);

// UTF-16 both ways; lone surrogates become U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

// Full Unicode lower-case mapping (ß stays ß, İ gives i̇ ...).
std::string to_lower_full(std::string_view utf8);
std::string ascii_lower(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);

// Standard base64 with padding, as data URLs carry it.
std::string base64_encode(std::string_view bytes);

// Two lower-case hexadecimal digits a byte.
std::string hex_lower(std::string_view bytes);
// The value of one hexadecimal digit of either case, or -1.
int hex_digit_value(char c);

bool is_alphabetic(char32_t cp);
bool is_numeric(char32_t cp);  // Unicode Numeric_Type not None
bool is_white_space(char32_t cp);
bool is_alphanumeric(char32_t cp);

// Removes White_Space code points at both ends.
std::string trim_white_space(std::string_view utf8);

bool starts_with_ascii_ci(std::string_view s, std::string_view prefix);

}  // namespace zelk::text
