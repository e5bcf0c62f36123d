/*
 * Keeps one process-wide choice of update server and key behind a mutex. use_settings publishes a
 * new object, and active_settings returns a reference to the latest one or, until one is chosen,
 * to the built-in one.
 */
#include "update/settings.hpp"

#include <mutex>

namespace zelk::update {

namespace {

// Allocated once and not destroyed, so a thread still running during exit can lock it.
std::mutex& settings_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

Settings*& chosen() {
  static Settings* s = nullptr;
  return s;
}

}  // namespace

const Settings& built_in_settings() {
  static const auto* s = new Settings{ZELK_UPDATE_BASE, std::string(ZELK_UPDATE_PUBLIC_KEY) + "\n", {}};
  return *s;
}

const Settings& active_settings() {
  std::lock_guard lock(settings_mutex());
  return chosen() ? *chosen() : built_in_settings();
}

void use_settings(Settings settings) {
  std::lock_guard lock(settings_mutex());
  // Never freed: a command may hold a reference while another tool call replaces it.
  chosen() = new Settings(std::move(settings));
}

Status check_base(const std::string& base) {
  constexpr std::string_view scheme = "https://";
  if (!base.starts_with(scheme) || base.size() == scheme.size())
    return fail("the update server must be an https address: " + base);
  if (base.back() == '/') return fail("the update server address must not end with '/': " + base);
  if (base.find('/', scheme.size()) != std::string::npos)
    return fail("the update server address must be scheme and host only: " + base);
  return {};
}

}  // namespace zelk::update
