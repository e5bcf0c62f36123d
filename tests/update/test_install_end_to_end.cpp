// The whole install with real processes: an old build of a small probe program
// installs a new build from the scripted server, is replaced on disk, starts the
// new one and is ended by the quit watchdog.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "release_signer.hpp"
#include "support/temp_home.hpp"

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the probe
// inherits the ZELK_PROBE_ variables set in SetUp.
extern char** environ;

namespace zelk::update {
namespace {

using testing::latest_json;
using testing::read_file;
using testing::ReleaseSigner;
using testing::Reply;
using testing::ScriptedServer;
using testing::write_file;
using Clock = std::chrono::steady_clock;

// Looks at one level and reads each entry as a file, which suits an application folder without
// subfolders.
std::map<std::string, std::pair<std::string, unsigned>> snapshot(const fs::path& folder) {
  std::map<std::string, std::pair<std::string, unsigned>> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    out[e.path().filename().string()] = {read_file(e.path()), st.st_mode};
  }
  return out;
}

// Prepares a folder holding the old probe, and tells the probe through environment variables where
// to report and where to find the server, key and certificate. The probe passes its environment on
// to the new program it starts, so both write to the same report.
class InstallEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    app_folder = home.root() / "Zelk";
    exe = app_folder / "zelk";
    fs::create_directories(app_folder);
    // A copy, because the install replaces this file and the built probe is needed again by the
    // next test.
    fs::copy_file(ZELK_PROBE_OLD, exe);
    ::chmod(exe.c_str(), 0755);
    new_bytes = read_file(ZELK_PROBE_NEW);
    // If both builds were identical, finding the new bytes in place at the end would prove
    // nothing.
    ASSERT_NE(new_bytes, read_file(exe));
    report = home.root() / "report.txt";
    write_file(home.root() / "key.txt", signer.public_text());
    write_file(home.root() / "ca.pem", testing::test_ca_pem());
    home.set_env("ZELK_PROBE_REPORT", report.string());
    home.set_env("ZELK_PROBE_BASE", server.base_url());
    home.set_env("ZELK_PROBE_KEY", (home.root() / "key.txt").string());
    home.set_env("ZELK_PROBE_CA", (home.root() / "ca.pem").string());
  }

  void publish(const Latest& l, std::string body) {
    server.on("/zelk/latest.json", Reply::json(latest_json(l)));
    server.on(l.url.substr(server.base_url().size()), Reply::bytes(std::move(body)));
  }

  // Starts the old probe from another folder and waits (at most 20 s) for its end.
  int run_old() {
    const std::string path = exe.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Starting outside the application folder makes the working directory telling: the new program
    // reports the application folder, so it did not simply inherit the old one's directory.
    posix_spawn_file_actions_addchdir_np(&actions, home.root().c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    // Well above the roughly 3 s the watchdog needs, so reaching it means the process is stuck. It
    // is then killed and reaped, and -2 is returned; -1 means it never started.
    const auto until = Clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > until) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -2;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A death by signal becomes 128 plus the signal number, which keeps it apart from the probe's
    // own codes 0, 2 and 3.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The report once it holds `lines` lines (the new probe writes after the old one ended).
  std::string wait_report(std::size_t lines) {
    // 1500 rounds of 20 ms wait about 30 s. When they run out, whatever was written is returned,
    // so the comparison in the test shows which lines are lacking.
    for (int i = 0; i < 1500; ++i) {
      std::error_code ec;
      if (fs::exists(report, ec)) {
        std::string r = read_file(report);
        // Counting line feeds rather than text means a line still without its end is not taken as
        // complete.
        if (static_cast<std::size_t>(std::count(r.begin(), r.end(), '\n')) >= lines) return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fs::exists(report) ? read_file(report) : std::string();
  }

  testing::TempHome home;
  ScriptedServer server;
  ReleaseSigner signer;
  fs::path app_folder, exe, report;
  std::string new_bytes;
};

TEST_F(InstallEndToEnd, OldVersionInstallsTheNewOneAndEnds) {
  publish(signer.release(server.base_url(), "0.20.0", new_bytes, "zelk-0.20.0"), new_bytes);
  const auto started = Clock::now();
  EXPECT_EQ(run_old(), 0);  // only the watchdog could end it, with exit code 0
  const auto ran = Clock::now() - started;
  EXPECT_LT(ran, std::chrono::seconds(10)) << "the watchdog ends the old process about 3 s after the install";

  // The new probe may speak before the old one has written "installed".
  std::vector<std::string> lines;
  // Five lines are due: the old probe writes its start, "installed" and "again", the new one its
  // start and "leftovers".
  std::istringstream in(wait_report(5));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Two processes append to one file, so the order varies between runs; sorting makes the
  // comparison steady.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"again Une mise à jour est déjà en cours.", "installed", "leftovers 0",
                                             "start new cwd=" + app_folder.string() + " args=0",
                                             "start old cwd=" + home.root().string() + " args=0"}));
  EXPECT_EQ(read_file(exe), new_bytes);
  struct stat st {};
  ASSERT_EQ(::stat(exe.c_str(), &st), 0);
  // The downloaded program must be executable, with the same mode that SetUp gave the old one.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // Only the new program is left: no download, no half copy, no set-aside file.
  std::vector<std::string> left;
  // This listing has to follow wait_report: the new probe writes its "leftovers" line after
  // clearing the set-aside file.
  for (const auto& e : fs::directory_iterator(app_folder)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"zelk"});
}

TEST_F(InstallEndToEnd, RefusedReleasesLeaveTheFolderByteIdentical) {
  struct Case {
    const char* name;
    std::function<void(Latest&, std::string&)> change;
    std::string error;
  };
  // Signs with a different key from the one in key.txt, so its signature is well formed but does
  // not match.
  ReleaseSigner stranger;
  const std::vector<Case> cases = {
      {"flipped byte", [](Latest&, std::string& body) { body[body.size() / 2] ^= 0x20; },
       "empreinte différente de la version signée : mise à jour refusée"},
      {"size + 1", [](Latest&, std::string& body) { body += '\0'; },
       "téléchargement incomplet ou différent de la version signée"},
      {"bad signature", [&](Latest& l, std::string&) { stranger.resign(l); },
       "signature refusée : cette mise à jour ne vient pas du créateur de Zelk"},
  };
  // One snapshot serves all cases, because a refused install must leave the old probe in place for
  // the next run.
  const auto before = snapshot(app_folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The probe appends to its report, so lines from the previous case would spoil the exact
    // comparison below.
    fs::remove(report, ec);
    Latest l = signer.release(server.base_url(), "0.20.0", new_bytes, "zelk-0.20.0");
    std::string body = new_bytes;
    c.change(l, body);
    publish(l, body);
    EXPECT_EQ(run_old(), 3);
    // Exactly two lines: no "installed", and no start line from a new program. The probe exits
    // with 3 right after writing the error, so the report can be read without waiting.
    EXPECT_EQ(read_file(report), "start old cwd=" + home.root().string() + " args=0\nerror " + c.error + "\n");
    EXPECT_EQ(snapshot(app_folder), before);
  }
}

}  // namespace
}  // namespace zelk::update
