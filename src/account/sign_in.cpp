#include "account/sign_in.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/sha.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "account/presence.hpp"
#include "account/token.hpp"
#include "base/errors.hpp"
#include "base/process_state.hpp"
#include "base/text.hpp"
#include "platform/random.hpp"

namespace zelk::account {
namespace {

constexpr std::size_t read_chunk = 2048;
constexpr std::size_t request_cap = 32768;
constexpr int connection_limit_seconds = 2;
constexpr std::chrono::seconds connection_idle_limit{connection_limit_seconds};
constexpr std::chrono::seconds connection_deadline{5};

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Whole or not at all; a peer that went away must not raise SIGPIPE.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Linux hands errors of a connection that died before it was taken to accept();
// they say nothing of the listener, so the wait goes on.
bool is_retry_error(int e) {
  return e == EAGAIN || e == EWOULDBLOCK || e == EINTR || e == ECONNABORTED || e == EPROTO || e == ENETDOWN ||
         e == ENOPROTOOPT || e == EHOSTDOWN || e == ENONET || e == EHOSTUNREACH || e == EOPNOTSUPP ||
         e == ENETUNREACH;
}

bool set_connection_limits(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return false;
  timeval limit{connection_limit_seconds, 0};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) < 0) return false;
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

// The request's bytes up to the end of its header block, or nothing. Besides the
// 2-second limit between bytes, the connection as a whole has a few seconds: a
// client that trickles bytes must not hold the listener while the browser's
// redirect waits behind it. `ended` is asked between reads (about every cycle)
// so that a cancel or the end of the wait is not held up either.
std::optional<std::string> read_request(int fd, const std::function<bool()>& ended) {
  using steady = std::chrono::steady_clock;
  std::string gathered;
  char buffer[read_chunk];
  const auto begin = steady::now();
  auto last_bytes = begin;
  for (;;) {
    if (gathered.size() >= 4 && gathered.find("\r\n\r\n") != std::string::npos) return gathered;
    if (ended()) return std::nullopt;
    const auto now = steady::now();
    const auto left = std::min({connection_deadline - (now - begin), connection_idle_limit - (now - last_bytes),
                                std::chrono::duration_cast<steady::duration>(sign_in_cycle)});
    if (left <= steady::duration::zero()) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    const int waited = ::poll(&ready, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    if (waited < 0 && errno != EINTR) return std::nullopt;
    if (waited <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return std::nullopt;
    gathered.append(buffer, static_cast<std::size_t>(n));
    last_bytes = steady::now();
    if (gathered.size() > request_cap) return std::nullopt;
  }
}

std::string first_line(std::string_view bytes) {
  std::string text = text::lossy_utf8(bytes);
  const auto lf = text.find('\n');
  if (lf != std::string::npos) text.resize(lf);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace

std::string base64url(std::string_view bytes) {
  std::string out = text::base64_encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

Result<std::string> random_code() {
  unsigned char bytes[32];
  ZELK_TRY_STATUS(platform::fill_random(bytes, sizeof bytes));
  return base64url(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::string pkce_challenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::optional<std::string_view> query_value(std::string_view query, std::string_view key) {
  for (;;) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const auto eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == key) return piece.substr(eq + 1);
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::optional<std::string> parse_sign_in_redirect(std::string_view expected_state, std::string line) {
  constexpr std::string_view lead = "GET /?";
  if (!std::string_view(line).starts_with(lead)) return std::nullopt;
  std::string_view query = std::string_view(line).substr(lead.size());
  query = query.substr(0, query.find(' '));
  auto state = query_value(query, "state");
  if (!state || *state != expected_state) return std::nullopt;
  auto code = query_value(query, "code");
  // A code has the token's form: 43 URL-safe characters.
  if (!code || !is_token_form(*code)) return std::nullopt;
  return std::string(*code);
}

std::string authorisation_address(const AccountConfig& config, std::string_view challenge, std::string_view state,
                                  unsigned port) {
  return config.base + "/autoriser?challenge=" + std::string(challenge) + "&state=" + std::string(state) +
         "&port=" + std::to_string(port);
}

std::string see_other_answer(const AccountConfig& config, std::string_view suffix) {
  return "HTTP/1.1 303 See Other\r\nLocation: " + config.base + "/connecte" + std::string(suffix) +
         "\r\nContent-Length: 0\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
}

Status open_in_browser(const AccountConfig& config, const std::string& address) {
  if (!config.open_address || !config.open_address(address)) return fail(browser_failed_text);
  return {};
}

Result<bool> account_sign_in(const AccountConfig& config, Clock& clock, Sleeper& sleeper) {
  // First, before anything can fail: an older sign-in stops even if this one fails.
  const std::uint64_t generation = raise_sign_in_generation();
  // Before the browser is opened: the code it brings back can be traded once only.
  ZELK_TRY_STATUS(token_store_reachable(config));
  const std::string verifier = ZELK_TRY(random_code());
  const std::string state = ZELK_TRY(random_code());
  const std::string challenge = pkce_challenge(verifier);

  // Close-on-exec: a game started meanwhile must not inherit the port.
  Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return fail(last_os_error_text());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  if (::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr) != 1) return fail(os_error_text(EINVAL));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 ||
      ::listen(listener.get(), 128) < 0)
    return fail(last_os_error_text());
  const int flags = ::fcntl(listener.get(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) < 0) return fail(last_os_error_text());
  sockaddr_in bound{};
  socklen_t bound_size = sizeof bound;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &bound_size) < 0)
    return fail(last_os_error_text());
  const unsigned port = ntohs(bound.sin_port);

  ZELK_TRY_STATUS(open_in_browser(config, authorisation_address(config, challenge, state, port)));
  const auto start = clock.monotonic();

  // What ends the wait: a cancel or a newer sign-in, or the time running out.
  auto wait_end = [&]() -> std::optional<Result<bool>> {
    if (sign_in_generation() != generation) return Result<bool>(false);
    if (clock.monotonic() - start > sign_in_limit) return Result<bool>(fail(sign_in_timeout_text));
    return std::nullopt;
  };
  const std::function<bool()> ended = [&] { return wait_end().has_value(); };

  for (;;) {
    if (auto end = wait_end()) return std::move(*end);
    const int accepted = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) {
      const int e = errno;
      if (!is_retry_error(e)) return fail(os_error_text(e));
      sleeper.sleep_for(sign_in_cycle);
      continue;
    }
    Fd connection(accepted);
    std::optional<std::string> code;
    if (set_connection_limits(connection.get())) {
      if (auto request = read_request(connection.get(), ended)) code = parse_sign_in_redirect(state, first_line(*request));
    }
    if (!code) {
      // Stopped while reading: the connection closes unanswered, like the port.
      if (auto end = wait_end()) return std::move(*end);
      write_all(connection.get(), not_found_answer);
      continue;
    }
    auto exchanged = exchange_code(config, *code, verifier);
    write_all(connection.get(), see_other_answer(config, exchanged ? "" : "?echec=1"));
    if (!exchanged) return fail(exchanged.error());
    presence_wake().store(true);
    return true;
  }
}

Result<bool> account_sign_in(const AccountConfig& config) { return account_sign_in(config, system_clock(), real_sleeper()); }

}  // namespace zelk::account
