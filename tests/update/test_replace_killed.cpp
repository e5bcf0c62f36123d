// An install killed at any moment of the replacement: the program's path must
// hold the whole old or the whole new program, and the next start's clean-up
// must leave nothing else beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "base/files.hpp"
#include "support/temp_home.hpp"
#include "update/commands.hpp"
#include "update/replace.hpp"

namespace zelk::update {
namespace {

using testing::read_file;
using testing::write_file;

class NoPause final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds) override {}
};

// A program that tells which one it is; the new one is large enough that its
// copy takes many writes.
std::string program(const std::string& says, std::size_t padding) {
  return "#!/bin/sh\necho " + says + "\nexit 0\n#" + std::string(padding, 'x') + "\n";
}

std::string run(const fs::path& exe) {
  std::string out;
  FILE* p = ::popen(("'" + exe.string() + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[64];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class KilledReplacement : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = home.root() / "zelk";
    exe = folder / "zelk";
    download = download_path(exe);
  }

  // Puts the old program and the download in place, then replaces in a child
  // that `stop` ends (or lets finish); gives how the child ended.
  int replace_in_child(const std::function<void(pid_t)>& stop, std::optional<rlim_t> file_limit = std::nullopt) {
    write_file(exe, old_program);
    ::chmod(exe.c_str(), 0755);
    write_file(download, new_program);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      if (file_limit) {
        const rlimit limit{*file_limit, *file_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::_exit(replace_executable_at(exe, download) ? 0 : 1);
    }
    stop(pid);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  // What the path holds now, then what the next start's clean-up leaves.
  void expect_whole_program_and_no_leftovers(const std::string& what) {
    const std::string at_path = read_file(exe);
    EXPECT_TRUE(at_path == old_program || at_path == new_program) << what << ": " << at_path.size() << " bytes";
    const std::string says = run(exe);
    EXPECT_TRUE(says == "old\n" || says == "new\n") << what << ": " << says;
    NoPause no_pause;
    leftovers_thread(files::path_text(old_exe_path(exe).filename()), folder, no_pause);
    EXPECT_EQ(entries(folder), std::vector<std::string>{"zelk"}) << what;
  }

  testing::TempHome home;
  fs::path folder, exe, download;
  const std::string old_program = program("old", 100);
  const std::string new_program = program("new", 8u << 20);
};

TEST_F(KilledReplacement, ACopyCutShortNeverReachesThePath) {
  // The file size limit stops the child at an exact byte of its copy, as a kill
  // or a full disk would.
  for (rlim_t limit :
       {rlim_t{0}, rlim_t{1}, rlim_t{65536}, rlim_t{new_program.size() / 2}, rlim_t{new_program.size() - 1}}) {
    const int status = replace_in_child([](pid_t) {}, limit);
    const std::string what = "limit " + std::to_string(limit);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << what << ": status " << status;
    EXPECT_EQ(read_file(exe), old_program) << what;
    // Beside it: the download and the partial copy, which the clean-up removes.
    EXPECT_EQ(entries(folder).size(), 3u) << what;
    expect_whole_program_and_no_leftovers(what);
  }
}

TEST_F(KilledReplacement, AKillAtAnyMomentLeavesTheOldOrTheNewProgram) {
  for (int delay_us = 0; delay_us <= 60000; delay_us += 2000) {
    replace_in_child([delay_us](pid_t pid) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      ::kill(pid, SIGKILL);
    });
    expect_whole_program_and_no_leftovers("killed after " + std::to_string(delay_us) + " us");
  }
  // A run that finished had put the new one in place.
  const int status = replace_in_child([](pid_t) {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(exe), new_program);
  EXPECT_EQ(read_file(old_exe_path(exe)), old_program);
  expect_whole_program_and_no_leftovers("finished");
}

}  // namespace
}  // namespace zelk::update
