// Starting programs for real: how a started game stands towards the launcher's
// terminal and output, and how it is watched when no pidfd can be had.
#include "platform/spawn.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "support/temp_home.hpp"

namespace zelk::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

std::string link_of(const std::string& path) {
  std::error_code ec;
  return fs::read_symlink(path, ec).string();
}

// Field 5 of /proc/PID/stat: the process group.
long process_group(int pid) {
  std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string state;
  long ppid = 0, pgrp = 0;
  rest >> state >> ppid >> pgrp;
  return pgrp;
}

bool collected(int pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

TEST(Spawn, AGameHasItsOwnGroupNoTerminalInputAndNeverOurStdout) {
  testing::TempHome home;
  // Our stdout as zelkctl's is: a reply file of its own, apart from stderr.
  const fs::path reply = home.root() / "reply";
  std::fflush(stdout);
  const int saved_stdout = ::dup(STDOUT_FILENO);
  const int reply_fd = ::open(reply.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(reply_fd, 0);
  ::dup2(reply_fd, STDOUT_FILENO);
  auto child = spawn_program({"/bin/sleep", "30"}, home.root());
  ::dup2(saved_stdout, STDOUT_FILENO);
  ::close(saved_stdout);
  ::close(reply_fd);
  ASSERT_TRUE(child) << child.error();
  const int pid = child->pid();
  const std::string fd = "/proc/" + std::to_string(pid) + "/fd/";
  // The exec is done once the short name is sleep's.
  ASSERT_TRUE(eventually([&] { return testing::read_file("/proc/" + std::to_string(pid) + "/comm") == "sleep\n"; }));

  EXPECT_EQ(process_group(pid), pid);
  EXPECT_NE(process_group(pid), ::getpgrp());
  EXPECT_EQ(link_of(fd + "0"), "/dev/null");
  // Both of its output streams are our stderr, whatever our stdout is.
  EXPECT_EQ(link_of(fd + "1"), link_of("/proc/self/fd/2"));
  EXPECT_EQ(link_of(fd + "2"), link_of("/proc/self/fd/2"));
  EXPECT_NE(link_of(fd + "1"), reply.string());

  ::kill(pid, SIGKILL);
  EXPECT_TRUE(eventually([&] { return child->poll() == ChildState::ended; }));
}

// Uses up every free descriptor below a lowered limit while it lives, so that
// pidfd_open fails as it does on a launcher out of descriptors.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    // The undefined-behaviour sanitizer checks an object's type the first time it
    // meets it, through a pipe, which it cannot open once every descriptor is
    // taken: the record a start without a pidfd makes is met here first.
    (void)std::make_shared<std::atomic<bool>>(false);
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = 256;
    ::setrlimit(RLIMIT_NOFILE, &low);
    const int source = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (source >= 0) held_.push_back(source);
    for (;;) {
      int fd = ::fcntl(source, F_DUPFD_CLOEXEC, 0);
      if (fd < 0) break;
      held_.push_back(fd);
    }
  }
  ~NoFreeDescriptors() {
    for (int fd : held_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> held_;
};

TEST(Spawn, AStartWithoutAPidfdStillSucceedsAndTheChildIsWatchedAndCollected) {
  testing::TempHome home;
  Result<ChildProcess> child = fail(std::string("not started"));
  {
    NoFreeDescriptors full;
    child = spawn_program({"/bin/sleep", "30"}, home.root());
  }
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(child->valid());
  const int pid = child->pid();
  EXPECT_EQ(child->poll(), ChildState::running);

  ::kill(pid, SIGKILL);
  EXPECT_TRUE(eventually([&] { return child->poll() == ChildState::ended; }));
  EXPECT_TRUE(eventually([&] { return collected(pid); }));
}

TEST(Spawn, AChildWithoutAPidfdIsCollectedAfterItsRecordIsDropped) {
  testing::TempHome home;
  const fs::path flag = home.root() / "go";
  const std::string wait = "while [ ! -e '" + flag.string() + "' ]; do sleep 0.02; done";
  int pid = -1;
  {
    Result<ChildProcess> child = fail(std::string("not started"));
    {
      NoFreeDescriptors full;
      child = spawn_program({"/bin/sh", "-c", wait}, home.root());
    }
    ASSERT_TRUE(child) << child.error();
    pid = child->pid();
  }
  testing::write_file(flag, "");
  EXPECT_TRUE(eventually([&] { return collected(pid); }));
}

TEST(Spawn, NativeProgramsAreKnownByTheirFirstBytes) {
  testing::TempHome home;
  struct Case {
    const char* name;
    std::string bytes;
    bool native;
    bool windows;
  };
  const Case cases[] = {
      {"elf",
       std::string("\x7f"
                   "ELF\x02\x01",
                   6),
       true, false},
      {"script", "#!/bin/sh\nexit 0\n", true, false},
      {"pe", "MZ\x90", false, true},
      {"empty", "", false, false},
      {"text", "just words\n", false, false},
      {"short", "#", false, false},
  };
  for (const Case& c : cases) {
    const fs::path path = home.root() / c.name;
    testing::write_file(path, c.bytes);
    EXPECT_EQ(is_native_program(path), c.native) << c.name;
    EXPECT_EQ(is_windows_program(path), c.windows) << c.name;
  }
  EXPECT_FALSE(is_native_program(home.root()));
  EXPECT_FALSE(is_native_program(home.root() / "missing"));
}

}  // namespace
}  // namespace zelk::platform
