/*
 * Starts a private D-Bus daemon and, unless a bare bus is asked for, a gnome-keyring-daemon on it,
 * then waits until a test secret can be stored. The bus address goes into this process's
 * environment, so a start must come before any other use of the session bus. Both public functions
 * go through started_once and share a single Session, which lives until exit. Failures are not
 * thrown by hand but left as text in its `problem`, for tests to skip with.
 */
#include "keyring_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/spawn.hpp"

extern char** environ;

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;

// Owns the folder and the child processes. A start that fails halfway still returns its Session,
// so that the destructor cleans up whatever had been started.
struct Session {
  fs::path dir;
  pid_t bus = -1;
  pid_t keyring = -1;
  std::string problem;

  ~Session() {
    // The keyring goes first because it is a client of the bus. Each child is waited for, so
    // neither is still using the folder when it is removed.
    for (pid_t pid : {keyring, bus}) {
      // A pid of -1 must not reach kill, which would then signal every process it is allowed to.
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// Starts argv[0], which must be a path since posix_spawn does not search PATH. Entries of `env`
// replace inherited variables of the same name. Returns -1 on failure.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdin_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on descriptor 0 stays open in the child even though the original is close-on-exec.
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envs = env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    const std::string name = kv.substr(0, kv.find('='));
    bool replaced = false;
    // The "=" is part of the comparison, so an entry for HOME does not also hide a variable whose
    // name merely begins with HOME.
    for (auto& mine : env) replaced = replaced || mine.starts_with(name + "=");
    if (!replaced) envs.push_back(kv);
  }
  // Pointers are taken only once `envs` is complete: another push_back could move the strings and
  // leave them dangling.
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

const SecretSchema probe_schema = {
    "fr.zelk.TestProbe",
    SECRET_SCHEMA_NONE,
    {{"probe", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

// Asked without activating anything: the bus would otherwise start a keyring of
// its own, without an unlocked login keyring.
bool secrets_name_owned() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Owning the name is not enough, as the default collection may still be missing or locked. Storing
// a small secret shows that writes work.
bool keyring_answers() {
  if (!secrets_name_owned()) return false;
  GError* error = nullptr;
  const gboolean ok = secret_password_store_sync(&probe_schema, SECRET_COLLECTION_DEFAULT, "probe", "x", nullptr,
                                                 &error, "probe", "1", nullptr);
  if (error) {
    if (std::getenv("ZELK_KEYRING_DEBUG")) std::fprintf(stderr, "keyring probe: %s\n", error->message);
    g_error_free(error);
  }
  return ok;
}

// A session bus of our own in s->dir; with `bare`, one that knows no service to
// start, so that nothing on it can stand in for a keyring.
bool start_bus(Session* s, bool bare) {
  const fs::path bus_program = platform::find_in_path("dbus-daemon");
  if (bus_program.empty()) {
    s->problem = "no private bus: dbus-daemon is not installed";
    return false;
  }
  char pattern[] = "/tmp/zelk-keyring-XXXXXX";
  if (!::mkdtemp(pattern)) {
    s->problem = "no private bus: no temporary folder";
    return false;
  }
  s->dir = pattern;
  const std::string address = "unix:path=" + (s->dir / "bus").string();
  std::vector<std::string> argv = {bus_program, "--session", "--address=" + address, "--nofork", "--nopidfile"};
  if (bare) {
    // This configuration names no service folder, so the bus has nothing it could activate.
    const fs::path config = s->dir / "bus.conf";
    if (FILE* f = std::fopen(config.c_str(), "w")) {
      std::fputs(
          "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
          "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
          "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
          f);
      std::fclose(f);
    }
    argv = {bus_program, "--config-file=" + config.string(), "--address=" + address, "--nofork", "--nopidfile"};
  }
  // With --nofork the pid stays that of the daemon itself, which the destructor needs to stop it.
  s->bus = spawn(argv, {}, -1);
  // The socket's appearance is the sign that the bus listens; 100 pauses of 50 ms allow about 5
  // seconds.
  for (int i = 0; i < 100 && !fs::exists(s->dir / "bus"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (s->bus < 0 || !fs::exists(s->dir / "bus")) {
    s->problem = "no private bus: the private D-Bus session did not start";
    return false;
  }
  // Everything in this process now talks to the private bus only.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  return true;
}

Session* start() {
  auto* s = new Session;
  const fs::path keyring_program = platform::find_in_path("gnome-keyring-daemon");
  if (keyring_program.empty()) {
    s->problem = "no private keyring: gnome-keyring-daemon is not installed";
    return s;
  }
  if (!start_bus(s, false)) return s;
  for (const char* sub : {"home", "data", "run"}) fs::create_directories(s->dir / sub);
  // A runtime folder is expected to be accessible to its owner alone.
  fs::permissions(s->dir / "run", fs::perms::owner_all);
  // The login keyring that --unlock makes is the default collection only when
  // this file names it.
  fs::create_directories(s->dir / "data" / "keyrings");
  if (FILE* f = std::fopen((s->dir / "data" / "keyrings" / "default").c_str(), "w")) {
    std::fputs("login", f);
    std::fclose(f);
  }
  const std::string address = "unix:path=" + (s->dir / "bus").string();
  int password[2];
  // Close-on-exec keeps the write end out of the daemon; if it held a copy, its standard input
  // would never reach the end.
  if (::pipe2(password, O_CLOEXEC) != 0) {
    s->problem = "no private keyring: no pipe";
    return s;
  }
  // --unlock reads the password from standard input up to its end, so the parent must write it and
  // then close its write end. --foreground keeps the pid valid for the destructor.
  s->keyring = spawn({keyring_program, "--foreground", "--unlock", "--components=secrets"},
                     {"DBUS_SESSION_BUS_ADDRESS=" + address, "HOME=" + (s->dir / "home").string(),
                      "XDG_DATA_HOME=" + (s->dir / "data").string(), "XDG_RUNTIME_DIR=" + (s->dir / "run").string()},
                     password[0]);
  ::close(password[0]);
  (void)!::write(password[1], "test", 4);
  ::close(password[1]);
  // The daemon needs time to take its name and open the collection: up to 100 probes with 100 ms
  // between them, about 10 seconds or more.
  for (int i = 0; i < 100; ++i) {
    if (keyring_answers()) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  s->problem = "no private keyring: gnome-keyring-daemon did not answer on the private session";
  return s;
}

// Stopped at exit so that no daemon outlives the test. A process uses one
// private bus only: libsecret keeps the first bus it met.
Session* started_once(Session* (*start_session)()) {
  // The static is set by the first call alone. A later call with another start function gets the
  // session that already exists, so a process must keep to one kind.
  static Session* session = [start_session] {
    Session* s = start_session();
    // The atexit handler takes a plain function pointer and cannot capture, so it reaches the
    // session through a static.
    static Session* to_stop = s;
    std::atexit([] { delete to_stop; });
    return s;
  }();
  return session;
}

}  // namespace

const std::string& private_keyring_problem() { return started_once(start)->problem; }

const std::string& private_bus_without_keyring_problem() {
  return started_once([] {
           auto* s = new Session;
           // The result can be dropped because a failure is also written to `problem`.
           start_bus(s, true);
           return s;
         })
      ->problem;
}

}  // namespace zelk::testing
