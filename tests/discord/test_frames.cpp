// Frames over a real socket pair.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "discord/frames.hpp"

namespace zelk::discord {
namespace {

// Two joined sockets: ours goes to the code under test through LocalSocket, and peer stays a raw
// descriptor that the test reads and writes directly.
struct Pair {
  Pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ours = platform::LocalSocket(fds[0]);
    peer = fds[1];
  }
  ~Pair() {
    if (peer >= 0) ::close(peer);
  }
  // Writes in one call and expects all of it to be taken. Anything larger than the socket buffer
  // needs someone reading at the same time.
  void send(const std::string& bytes) { ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  void close_peer() {
    ::close(peer);
    // Marks the end as closed, so the destructor does not close the number a second time.
    peer = -1;
  }
  platform::LocalSocket ours;
  int peer = -1;
};

// Builds the eight-byte header by shifts, lowest byte first whatever the host's byte order: opcode
// in bytes 0 to 3, length in 4 to 7. A length of 7 gives 07 00 00 00.
std::string header(std::uint32_t opcode, std::uint32_t length) {
  std::string h(8, '\0');
  for (int i = 0; i < 4; ++i) {
    h[i] = static_cast<char>(opcode >> (8 * i));
    h[4 + i] = static_cast<char>(length >> (8 * i));
  }
  return h;
}

TEST(DiscordFrames, AFrameIsItsHeaderThenTheCompactText) {
  Pair p;
  ASSERT_TRUE(write_frame(p.ours, 1, Json{{"a", 1}}));
  char got[64];
  // Eight bytes of header and seven of text.
  ASSERT_EQ(::read(p.peer, got, sizeof got), 15);
  EXPECT_EQ(std::string(got, 15), std::string("\x01\0\0\0\x07\0\0\0", 8) + R"({"a":1})");
}

TEST(DiscordFrames, AFrameLargerThanTheSocketTakesIsStillWrittenWhole) {
  Pair p;
  const std::string big(3 << 20, 'x');
  std::string received;
  // The reader has to run beside the write: 3 MiB does not fit in the socket's buffer, so the
  // writer would wait forever with nobody draining it.
  std::thread reader([&] {
    char chunk[65536];
    // The total is the header, the 3,145,728 letters and the two quotes JSON puts round a string.
    while (received.size() < 8 + big.size() + 2) {
      ssize_t n = ::read(p.peer, chunk, sizeof chunk);
      if (n <= 0) break;
      received.append(chunk, static_cast<std::size_t>(n));
    }
  });
  ASSERT_TRUE(write_frame(p.ours, 1, Json(big)));
  reader.join();
  EXPECT_EQ(received, header(1, big.size() + 2) + "\"" + big + "\"");
}

struct ReadCase {
  const char* what;
  std::string payload;
  Json expected;
};

// A payload that does not parse still gives a frame, with null in place of the value; only a
// broken frame is an error. White space after the value is allowed, a second value is not.
TEST(DiscordFrames, PayloadsReadAsJsonOrNull) {
  const ReadCase cases[] = {
      {"empty", "", Json(nullptr)},
      {"plain words", "hello there", Json(nullptr)},
      {"value then white space", "{\"evt\":\"READY\"}  \n", Json{{"evt", "READY"}}},
      {"value then more", "1 2", Json(nullptr)},
  };
  for (const auto& c : cases) {
    Pair p;
    p.send(header(7, c.payload.size()) + c.payload);
    auto frame = read_frame(p.ours);
    ASSERT_TRUE(frame) << c.what;
    EXPECT_EQ(frame->opcode, 7u) << c.what;
    EXPECT_EQ(frame->payload, c.expected) << c.what;
  }
}

TEST(DiscordFrames, APayloadOfExactlyTheLimitIsRead) {
  Pair p;
  // A digit padded with spaces is valid JSON of any wanted size, so the limit can be hit exactly.
  std::string payload(max_payload, ' ');
  payload[0] = '1';
  // Written from a second thread, since the payload may be more than the socket holds before
  // read_frame starts to drain it.
  std::thread writer([&] { p.send(header(1, max_payload) + payload); });
  auto frame = read_frame(p.ours);
  writer.join();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload, Json(1));
}

TEST(DiscordFrames, APayloadOverTheLimitIsRefusedUnread) {
  Pair p;
  // Only one byte follows the header although more are announced. Refusing on the length alone is
  // what lets read_frame return instead of waiting for the rest.
  p.send(header(1, max_payload + 1) + "Z");
  auto frame = read_frame(p.ours);
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error(), "answer too long");
  char next = 0;
  ASSERT_TRUE(p.ours.read_some(&next, 1));
  // Z is still the next byte, so nothing past the header was taken.
  EXPECT_EQ(next, 'Z');
}

TEST(DiscordFrames, AStreamThatEndsInsideTheHeaderIsAnError) {
  Pair p;
  p.send(std::string("\x01\0\0\0\x05", 5));
  // Closing the far end turns the wait for the three missing header bytes into an end of stream.
  p.close_peer();
  EXPECT_FALSE(read_frame(p.ours));
}

TEST(DiscordFrames, AStreamThatEndsInsideThePayloadIsAnError) {
  Pair p;
  // Four of the ten announced bytes arrive, and the part that did come must not be passed on as a
  // payload.
  p.send(header(1, 10) + "{\"a\"");
  p.close_peer();
  EXPECT_FALSE(read_frame(p.ours));
}

}  // namespace
}  // namespace zelk::discord
