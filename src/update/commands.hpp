#pragma once
// The bodies of the page's two update commands.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/app.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "update/leftovers.hpp"
#include "update/settings.hpp"

namespace zelk::update {

namespace fs = std::filesystem;

inline constexpr std::uint64_t MAX_UPDATE_SIZE = 300ull * 1048576;

struct NewerRelease {
  std::string version;
  std::uint64_t size = 0;
  std::map<std::string, std::string> notes;
};

struct UpdateOffer {
  std::string current;
  std::optional<NewerRelease> newer;
};

// {"current":…,"newer":null} or {"current":…,"newer":{"version":…,"size":…,"notes":{…}}}
Json offer_to_json(const UpdateOffer& offer);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

Result<UpdateOffer> update_check(const Settings& settings);

// Where the running executable is; the product asks the system.
using ExeLocator = std::function<Result<fs::path>()>;

// Fetches and checks the description, downloads the release, holds it to the
// signed size and digest and replaces the executable. One install at a time; once
// one has succeeded, the others are refused until the process ends.
Status update_install(const Settings& settings, const ExeLocator& locate_exe);
Status update_install(const Settings& settings);

// After a successful install: asks the event loop to end (or ends the process at
// once when it cannot be asked) and starts the quit watchdog.
void finish_install(AppHandle& app);

}  // namespace zelk::update
