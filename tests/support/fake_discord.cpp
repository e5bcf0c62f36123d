/*
 * Runs a Unix socket listener on one background thread, which serves clients one after another.
 * Bytes from a client are gathered into frames of an 8-byte header and a payload, recorded, then
 * answered from the script. The test reads the records through copies made under the mutex, while
 * an atomic flag, checked between short polls, ends the loops.
 */
#include "support/fake_discord.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace zelk::testing {
namespace {

// Waits up to 50 ms for input so the loop can notice a stop.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 50) > 0;
}

// A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into a
// false result instead of a SIGPIPE that would end the test process.
bool write_all(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Opcode and length go out low byte first: a payload of 300 bytes has the length bytes 2C 01 00
// 00.
std::string frame_bytes(std::uint32_t opcode, const std::string& payload) {
  std::string out(8, '\0');
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<char>((opcode >> (8 * i)) & 0xff);
    out[4 + i] = static_cast<char>((payload.size() >> (8 * i)) & 0xff);
  }
  return out + payload;
}

}  // namespace

FakeDiscord::FakeDiscord(std::filesystem::path socket_path, DiscordScript script)
    : path_(std::move(socket_path)), script_(std::move(script)) {
  std::filesystem::create_directories(path_.parent_path());
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0)
    throw std::runtime_error("fake Discord cannot listen at " + path_.string());
  // Started after listen() has succeeded, so a client can connect as soon as the constructor
  // returns.
  thread_ = std::thread([this] { serve(); });
}

FakeDiscord::~FakeDiscord() {
  quit();
  if (thread_.joinable()) thread_.join();
}

void FakeDiscord::quit() {
  stop_ = true;
  // With an error code, remove() reports failure without throwing, which matters as the destructor
  // calls this too.
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

std::vector<ReceivedFrame> FakeDiscord::frames() {
  std::lock_guard lock(mutex_);
  return frames_;
}

int FakeDiscord::connections() {
  std::lock_guard lock(mutex_);
  return connections_;
}

std::vector<std::string> FakeDiscord::requests() {
  std::vector<std::string> out;
  for (const auto& f : frames())
    if (f.opcode == 1) out.push_back(f.payload);
  return out;
}

void FakeDiscord::serve() {
  while (!stop_) {
    if (!readable(listener_)) continue;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    {
      std::lock_guard lock(mutex_);
      ++connections_;
    }
    serve_client(client);
    ::close(client);
  }
  ::close(listener_);
}

void FakeDiscord::serve_client(int fd) {
  std::string buffer;
  std::size_t answered = 0;
  bool handshaken = false;
  while (!stop_) {
    if (!readable(fd)) continue;
    char chunk[65536];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    buffer.append(chunk, static_cast<std::size_t>(n));
    // One read can hold several frames or a part of one. With length 300, nothing is taken until
    // 308 bytes are there; the rest waits for the next read.
    while (buffer.size() >= 8) {
      std::uint32_t opcode = 0, length = 0;
      for (int i = 3; i >= 0; --i) {
        opcode = (opcode << 8) | static_cast<unsigned char>(buffer[i]);
        length = (length << 8) | static_cast<unsigned char>(buffer[4 + i]);
      }
      if (buffer.size() < 8 + length) break;
      ReceivedFrame frame{opcode, buffer.substr(8, length)};
      buffer.erase(0, 8 + length);
      {
        // Recorded before the answer is sent, so a client that has its answer can count on the
        // frame being in frames().
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
      }
      // The first frame of a connection counts as the handshake whatever its opcode.
      if (!handshaken) {
        handshaken = true;
        if (script_.silent) continue;
        if (script_.raw_handshake) {
          write_all(fd, *script_.raw_handshake);
          return;
        }
        if (!write_all(fd, frame_bytes(script_.handshake_opcode, script_.handshake))) return;
        continue;
      }
      // With two answers, requests one, two and three get indexes 0, 1 and 1. The count starts
      // again for each connection.
      const std::string& answer = script_.answers[std::min(answered, script_.answers.size() - 1)];
      ++answered;
      if (!write_all(fd, frame_bytes(1, answer))) return;
    }
  }
}

}  // namespace zelk::testing
