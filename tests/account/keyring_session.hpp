#pragma once
// A desktop keyring of the test process's own: a private D-Bus session bus with a
// gnome-keyring-daemon on it whose login keyring is unlocked, started once at the
// first use and stopped when the process ends. The process then talks to it alone.
#include <string>

namespace zelk::testing {

// Empty when the keyring is up; otherwise why it could not start (the tests that
// need it skip with that reason).
const std::string& private_keyring_problem();

// Instead, a private session bus on which no keyring runs and none can be started
// (a process has one or the other). Empty when the bus is up.
const std::string& private_bus_without_keyring_problem();

}  // namespace zelk::testing
