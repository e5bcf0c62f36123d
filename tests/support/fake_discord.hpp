#pragma once
// A Discord client stand-in: a Unix listener at a path of the test's choosing
// that records every frame it receives and answers from a script.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zelk::testing {

struct DiscordScript {
  // Raw payload of the handshake's answer, and its opcode.
  std::string handshake = R"({"cmd":"DISPATCH","evt":"READY"})";
  std::uint32_t handshake_opcode = 1;
  // Raw payloads answering the requests after the handshake, in turn; the last
  // one repeats.
  std::vector<std::string> answers = {R"({"cmd":"SET_ACTIVITY","evt":null})"};
  // Bytes written in place of the handshake's answer, then the client is closed.
  std::optional<std::string> raw_handshake;
  // Reads the handshake and never answers.
  bool silent = false;

  static DiscordScript answering(std::vector<std::string> answers) {
    DiscordScript s;
    s.answers = std::move(answers);
    return s;
  }
  static DiscordScript handshake_answer(std::string payload) {
    DiscordScript s;
    s.handshake = std::move(payload);
    return s;
  }
  static DiscordScript raw(std::string bytes) {
    DiscordScript s;
    s.raw_handshake = std::move(bytes);
    return s;
  }
  static DiscordScript silent_client() {
    DiscordScript s;
    s.silent = true;
    return s;
  }
};

struct ReceivedFrame {
  std::uint32_t opcode = 0;
  std::string payload;
};

class FakeDiscord {
 public:
  FakeDiscord(std::filesystem::path socket_path, DiscordScript script);
  ~FakeDiscord();
  FakeDiscord(const FakeDiscord&) = delete;
  FakeDiscord& operator=(const FakeDiscord&) = delete;

  std::vector<ReceivedFrame> frames();
  int connections();
  // The requests after a handshake only (opcode 1), payloads as text.
  std::vector<std::string> requests();
  // The client quits: the listener and any connection close.
  void quit();

 private:
  void serve();
  void serve_client(int fd);

  std::filesystem::path path_;
  DiscordScript script_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<ReceivedFrame> frames_;
  int connections_ = 0;
  std::thread thread_;
};

}  // namespace zelk::testing
