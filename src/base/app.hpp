#pragma once
// What the modules need of the running application: events to a window's page,
// and window work done on the main thread. The shell implements it; tests and
// the headless tool give their own.
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "base/json.hpp"

namespace zelk {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Delivers an event to the page of the window `label`; never waits for the page.
  // False when the name is not valid or no window has the label.
  virtual bool emit(std::string_view event, std::string_view label, const Json& payload) = 0;
  // Shows (and presents) a window; false when there is none with that label.
  virtual bool show_window(std::string_view label) = 0;

  // The native file-open dialog with one named filter (extensions without the dot,
  // matched without regard to case). Called from a worker thread: the dialog runs
  // on the main thread and this waits for it. nullopt when the user cancels.
  struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
  };
  virtual std::optional<std::string> pick_file(const std::string& title, const FileFilter& filter) = 0;
};

// Event names are letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace zelk
