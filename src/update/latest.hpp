#pragma once
// The update server's release description, the client that fetches it, and the
// program's versions.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/http.hpp"
#include "base/result.hpp"
#include "base/version.hpp"
#include "update/settings.hpp"

namespace zelk::update {

inline constexpr std::string_view CURRENT_VERSION = program_version;
inline constexpr std::size_t latest_body_limit = 65536;

struct Latest {
  std::string version;
  std::uint64_t size = 0;
  std::string sha256;
  std::string url;
  std::string signature;
  std::map<std::string, std::string> notes;  // language tag -> text

  bool operator==(const Latest&) const = default;
};

// Reads the description as an object, or as the six values in field order (notes
// may be left off). The error is the reader's description followed by
// " at line L column C".
Result<Latest> read_latest(std::string_view text);

// The HTTPS client of the update server: https only, 600 s per request, given up
// after the settings' silence limit with no byte, 10 redirects, statuses of 400 and
// above are failures.
http::Client update_agent(const Settings& settings);

// The lead of a request to the update server that ended on its silence.
inline constexpr std::string_view silent_server_text = "le serveur de mises à jour ne répond plus";

// GET base + "/zelk/latest.json", at most 65,536 bytes of UTF-8, read as a Latest.
Result<Latest> fetch_latest(const Settings& settings);

// "1.2.3" -> {1, 2, 3}; white space around the text is allowed, '+' before a number too.
std::optional<std::array<std::uint64_t, 3>> parse_version(std::string_view text);

// The candidate reads as a version and comes after the running one (or the running
// one does not read).
bool is_newer(std::string_view candidate, std::string_view running);

}  // namespace zelk::update
