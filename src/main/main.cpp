// Process entry of Zelk: the start chores, the shell's context built on a thread
// of its own, then the shell with its set-up hook and command dispatcher.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "base/threads.hpp"
#include "main/dispatch.hpp"
#include "main/process_start.hpp"
#include "main/shell_invoke.hpp"
#include "main/startup.hpp"
#include "main/works.hpp"
#include "shell/context.hpp"
#include "shell/shell.hpp"

namespace {

// The shortcut thread may be writing its entry: a stop lets it finish first.
[[noreturn]] void stop(const std::string& message) {
  std::fflush(nullptr);
  zelk::app::stop_start(message);
}

constexpr std::size_t context_stack_size = 8u << 20;

}  // namespace

int main() {
  // Update leftovers, the uninstall entry's version, the data folder and the
  // start-menu shortcut; their threads are left to finish on their own.
  { auto chores = zelk::app::run_start_chores(); }

  // The context needs more stack than the main thread is sure to give.
  std::optional<zelk::shell::ShellContext> context;
  std::string panic;
  auto builder = zelk::spawn_thread("", context_stack_size, [&] {
    try {
      context = zelk::shell::build_shell_context();
    } catch (const std::exception& e) {
      panic = e.what();
    } catch (...) {
      panic = "unknown failure";
    }
  });
  if (!builder) stop("unable to create thread with 8MiB stack");
  builder->join();
  if (!context) stop("the generated context panicked during creation: " + panic);
  zelk::app::add_page_routes(*context);

  // Task commands use the table after dispatch returns: it lives for the process.
  static zelk::app::Works* works = nullptr;
  auto invoke = [](zelk::shell::Invocation call) { return zelk::app::dispatch_invocation(std::move(call), works); };
  auto shell = zelk::shell::Shell::build(std::move(*context), zelk::app::start_workers, invoke);
  if (!shell) stop("error while running Zelk: " + shell.error());
  works = new zelk::app::Works(zelk::app::make_works(**shell));
  int code = (*shell)->run();
  std::fflush(nullptr);
  zelk::app::finish_shortcut_chores();
  std::_Exit(code);
}
