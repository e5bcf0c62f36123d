/*
 * Puts the allocator threshold into this process's GLIBC_TUNABLES once, and takes it out again
 * from the environment handed to other programs. The tuning step saves the user's value in one
 * mutex-guarded state before it overwrites the variable, and both ways of building a program's
 * environment read that state under the same lock. Until the variable has been changed, they pass
 * the environment on untouched.
 */
#include "platform/engine_memory.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <mutex>

extern char** environ;

namespace zelk::platform {

namespace {

constexpr char kName[] = "GLIBC_TUNABLES";

// Read by every start, from any thread.
struct Tuning {
  std::mutex lock;
  bool done = false;
  bool tuned = false;
  std::optional<std::string> user;
};

Tuning& tuning() {
  static Tuning state;
  return state;
}

}  // namespace

std::string engine_tunables(const std::optional<std::string_view>& user) {
  if (!user || user->empty()) return std::string(kEngineTunable);
  // The key keeps its '=', so a longer name that merely begins the same way does not match.
  const std::string_view key = kEngineTunable.substr(0, kEngineTunable.find('=') + 1);
  // Entries are name=value, separated by colons.
  for (std::size_t pos = 0; pos <= user->size();) {
    std::size_t end = user->find(':', pos);
    if (end == std::string_view::npos) end = user->size();
    if (user->substr(pos, end - pos).starts_with(key)) return std::string(*user);
    // For "a=1:b=2" pos goes 0, 4, 8; 8 is past the size of 7, which ends the loop.
    pos = end + 1;
  }
  return std::string(*user) + ":" + std::string(kEngineTunable);
}

void tune_engine_processes() {
  Tuning& state = tuning();
  const std::lock_guard<std::mutex> hold(state.lock);
  if (state.done) return;
  state.done = true;
  const char* user = std::getenv(kName);
  // A variable set but empty is stored as an empty string, not as none, so programs get it back
  // empty instead of removed.
  if (user) state.user = user;
  const std::string value = engine_tunables(state.user ? std::optional<std::string_view>(*state.user) : std::nullopt);
  // The user chose a threshold: tuned stays false and the variable is left alone.
  if (state.user && value == *state.user) return;
  state.tuned = ::setenv(kName, value.c_str(), 1) == 0;
}

std::vector<std::string> program_environment(const char* const* environment, bool tuned,
                                             const std::optional<std::string>& user) {
  std::vector<std::string> out;
  const std::string prefix = std::string(kName) + "=";
  for (const char* const* entry = environment; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    if (tuned && text.starts_with(prefix)) {
      if (user) out.push_back(prefix + *user);
      continue;
    }
    out.emplace_back(text);
  }
  return out;
}

std::vector<std::string> program_environment() {
  Tuning& state = tuning();
  const std::lock_guard<std::mutex> hold(state.lock);
  // The lock also keeps the setenv above from changing environ during the walk.
  return program_environment(environ, state.tuned, state.user);
}

GAppLaunchContext* program_launch_context() {
  GAppLaunchContext* context = g_app_launch_context_new();
  Tuning& state = tuning();
  const std::lock_guard<std::mutex> hold(state.lock);
  if (!state.tuned) return context;
  if (state.user) g_app_launch_context_setenv(context, kName, state.user->c_str());
  else g_app_launch_context_unsetenv(context, kName);
  return context;
}

}  // namespace zelk::platform
