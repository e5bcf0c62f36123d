// Zelk's first window, timed: the program's own shell context, shell, command
// dispatcher and set-up hook on the data folder the driver gives (intro off),
// until the home screen is painted. Run by bench/first-window.
#include <optional>
#include <string>

#include "base/threads.hpp"
#include "first_window_probe.hpp"
#include "main/dispatch.hpp"
#include "main/shell_invoke.hpp"
#include "main/startup.hpp"
#include "main/works.hpp"
#include "shell/context.hpp"
#include "shell/shell.hpp"

int main() {
  zelk::bench::started = std::chrono::steady_clock::now();
  // As the program does: the context on a thread with a large stack.
  std::optional<zelk::shell::ShellContext> context;
  auto builder = zelk::spawn_thread("", 8u << 20, [&] { context = zelk::shell::build_shell_context(); });
  if (!builder) return 2;
  builder->join();
  zelk::app::add_page_routes(*context);
  static zelk::app::Works* works = nullptr;
  auto invoke = [](zelk::shell::Invocation call) { return zelk::app::dispatch_invocation(std::move(call), works); };
  auto shell = zelk::shell::Shell::build(std::move(*context), zelk::app::start_workers, invoke);
  if (!shell) return 3;
  works = new zelk::app::Works(zelk::app::make_works(**shell));
  // The page's request is answered from the main loop, which has not run yet.
  zelk::bench::watch((*shell)->web_view("main"), "#main .hero");
  return (*shell)->run();
}
