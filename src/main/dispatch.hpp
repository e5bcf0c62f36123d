#pragma once
// The one invoke handler of the page's commands.
#include <functional>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "main/works.hpp"

namespace zelk::app {

// What the page gets back: a compact JSON text, or an error text shown unchanged.
struct Answer {
  bool ok = false;
  std::string body;
};

struct Call {
  std::string name;
  // The arguments object; nullopt when the call came as a raw bytes payload.
  std::optional<Json> args = Json::object();
  // Called exactly once, from any thread.
  std::function<void(Answer)> respond;
};

// `works` must outlive every call handed to it: task commands use it after this
// returns.
// True when the name is one of the 28 commands: the call then belongs to the
// command, which answers it. False leaves the call to the caller, which rejects it
// with not_found_text.
bool dispatch_command(Call call, const Works& works);

std::string not_found_text(std::string_view name);

// The 28 command names, in the order of the program's command list.
const std::vector<std::string>& command_names();

}  // namespace zelk::app
