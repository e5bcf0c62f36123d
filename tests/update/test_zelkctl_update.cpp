// The test tool pointed at the scripted update server: the real dispatcher and
// wiring answer the page's update check.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "release_signer.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace zelk::update {
namespace {

using testing::ReleaseSigner;
using testing::Reply;
using testing::ScriptedServer;

struct ToolRun {
  int code = -1;
  std::string out;
};

ToolRun zelkctl(const std::vector<std::string>& args, const fs::path& out_file) {
  std::vector<std::string> all{ZELKCTL};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  ToolRun run;
  if (posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = testing::read_file(out_file);
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

TEST(ZelkctlUpdate, CheckAnswersTheScriptedServersOffer) {
  testing::TempHome home;
  ScriptedServer server;
  ReleaseSigner signer;
  Latest l = signer.release(server.base_url(), "0.20.0", "new", "zelk-0.20.0");
  l.notes = {{"fr", "Nouveautés"}};
  server.on("/zelk/latest.json", Reply::json(testing::latest_json(l)));
  testing::write_file(home.root() / "key.txt", signer.public_text());
  testing::write_file(home.root() / "ca.pem", testing::test_ca_pem());
  const fs::path out = home.root() / "out.txt";

  ToolRun ok = zelkctl({"--update-base", server.base_url(), "--update-key", (home.root() / "key.txt").string(), "--ca",
                        (home.root() / "ca.pem").string(), "invoke", "update_check"},
                       out);
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.out, R"({"current":"0.19.14","newer":{"version":"0.20.0","size":3,"notes":{"fr":"Nouveautés"}}})"
                    "\n");

  // Without the test's key the same release is not the maker's.
  ToolRun foreign = zelkctl(
      {"--update-base", server.base_url(), "--ca", (home.root() / "ca.pem").string(), "invoke", "update_check"}, out);
  EXPECT_EQ(foreign.code, 1);
  EXPECT_EQ(foreign.out, "error: signature refusée : cette mise à jour ne vient pas du créateur de Zelk\n");

  // A plain-text server is refused before anything is asked of it.
  ToolRun plain = zelkctl({"--update-base", "http://127.0.0.1:1", "invoke", "update_check"}, out);
  EXPECT_EQ(plain.code, 2);
  EXPECT_EQ(server.request_count(), 2u);
}

TEST(ZelkctlUpdate, HelpListsTheUpdateOptions) {
  testing::TempHome home;
  ToolRun help = zelkctl({"help"}, home.root() / "out.txt");
  EXPECT_EQ(help.code, 0);
  for (const char* option : {"--update-base URL", "--update-key FILE", "--ca FILE"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace zelk::update
