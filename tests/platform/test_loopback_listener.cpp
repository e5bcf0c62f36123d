// The loopback listener with real sockets: who can reach it, and what one of its
// connections carries both ways.
#include "platform/loopback_listener.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "base/unique_fd.hpp"

namespace zelk::platform {
namespace {

using namespace std::chrono_literals;
using Received = LoopbackConnection::Received;

// A client connected to `address`:`port`, or none with errno telling why.
UniqueFd connect_to(const char* address, std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (!fd || ::inet_pton(AF_INET, address, &to.sin_addr) != 1) return UniqueFd();
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return UniqueFd();
  return fd;
}

// The connection a client made, once the system has queued it.
std::optional<LoopbackConnection> take(LoopbackListener& listener) {
  for (int i = 0; i < 500; ++i) {
    auto taken = listener.accept();
    if (!taken) return std::nullopt;
    if (*taken) return std::move(*taken);
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

TEST(LoopbackListener, TakesALocalConnectionAndCarriesItsBytes) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener) << listener.error();
  ASSERT_NE(listener->port(), 0);
  // Nobody waiting: nothing, without waiting for anyone.
  auto nobody = listener->accept();
  ASSERT_TRUE(nobody) << nobody.error();
  EXPECT_FALSE(*nobody);

  UniqueFd client = connect_to("127.0.0.1", listener->port());
  ASSERT_TRUE(client) << std::strerror(errno);
  auto connection = take(*listener);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->set_io_limit(2s));

  std::string got;
  EXPECT_EQ(connection->receive(got, 0ms, 64), Received::nothing_yet);
  const std::string request = "GET /?code=a HTTP/1.1\r\n\r\n";
  ASSERT_EQ(::send(client.get(), request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  // At most a chunk a call, appended to what came before.
  ASSERT_EQ(connection->receive(got, 5s, 4), Received::bytes);
  EXPECT_EQ(got, "GET ");
  while (got.size() < request.size()) ASSERT_EQ(connection->receive(got, 5s, 64), Received::bytes);
  EXPECT_EQ(got, request);

  const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  connection->send_all(answer);
  std::string back(answer.size(), '\0');
  ASSERT_EQ(::recv(client.get(), back.data(), back.size(), MSG_WAITALL), static_cast<ssize_t>(answer.size()));
  EXPECT_EQ(back, answer);

  client.reset();
  EXPECT_EQ(connection->receive(got, 5s, 64), Received::ended);
  // Sending to a peer that went away costs nothing: no SIGPIPE ends the process.
  const std::string large(1 << 20, 'x');
  connection->send_all(large);
  connection->send_all(large);
}

TEST(LoopbackListener, ListensOnTheLoopbackAddressAlone) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener) << listener.error();
  // 127.0.0.2 would reach a listener on every address of the machine; this one
  // listens on 127.0.0.1 alone.
  errno = 0;
  EXPECT_FALSE(connect_to("127.0.0.2", listener->port()));
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_TRUE(connect_to("127.0.0.1", listener->port()));

  // A port that is taken is refused, with the system's text.
  auto again = LoopbackListener::open(listener->port());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), std::string(std::strerror(EADDRINUSE)) + " (os error " + std::to_string(EADDRINUSE) + ")");
}

}  // namespace
}  // namespace zelk::platform
