#pragma once

#include <utility>

#include "main/dispatch.hpp"
#include "shell/shell.hpp"

namespace zelk::app {

// A page's call from the shell, answered by the app's command dispatcher once
// `works` is made (refused before). Kept in a header: the dispatcher's library
// does not depend on the shell's.
inline bool dispatch_invocation(shell::Invocation call, Works* works) {
  if (!works) return false;
  Call c;
  c.name = std::move(call.name);
  c.args = std::move(call.args);
  c.respond = [respond = std::move(call.respond)](Answer a) { respond(a.ok, std::move(a.body)); };
  return dispatch_command(std::move(c), *works);
}

}  // namespace zelk::app
