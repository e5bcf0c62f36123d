#pragma once
// The maker's signature over a release description, and what else a description
// must hold before it is offered or installed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "update/latest.hpp"
#include "update/settings.hpp"

namespace zelk::update {

// "zelk-update\n{version}\n{size}\n{digest}"
std::string signed_text(std::string_view version, std::uint64_t size, std::string_view digest);

// Standard-alphabet Base64 with its "=" padding required, after the white space
// around the text is removed. Any other character, a missing pad or leftover bits
// that are not zero: nothing.
std::optional<std::string> decode_base64_strict(std::string_view text);

// Whether 32 bytes decode as a point of the Ed25519 curve (RFC 8032, 5.1.3).
bool is_ed25519_point(std::string_view key);

// The download address, the forms of the version and digest, the built-in key and
// the signature, in this order; the first that fails gives its text.
Status check_release(const Latest& latest, const Settings& settings);

}  // namespace zelk::update
