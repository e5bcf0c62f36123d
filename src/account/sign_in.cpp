#include "account/sign_in.hpp"

#include <openssl/sha.h>

#include <algorithm>
#include <functional>

#include "account/presence.hpp"
#include "account/token.hpp"
#include "base/errors.hpp"
#include "base/process_state.hpp"
#include "base/text.hpp"
#include "platform/loopback_listener.hpp"
#include "platform/random.hpp"

namespace zelk::account {
namespace {

constexpr std::size_t read_chunk = 2048;
constexpr std::size_t request_cap = 32768;
constexpr std::chrono::seconds connection_idle_limit{2};
constexpr std::chrono::seconds connection_deadline{5};

// The request's bytes up to the end of its header block, or nothing. Besides the
// 2-second limit between bytes, the connection as a whole has a few seconds: a
// client that trickles bytes must not hold the listener while the browser's
// redirect waits behind it. `ended` is asked between reads (about every cycle)
// so that a cancel or the end of the wait is not held up either.
std::optional<std::string> read_request(platform::LoopbackConnection& connection, const std::function<bool()>& ended) {
  using steady = std::chrono::steady_clock;
  using Received = platform::LoopbackConnection::Received;
  std::string gathered;
  const auto begin = steady::now();
  auto last_bytes = begin;
  for (;;) {
    if (gathered.size() >= 4 && gathered.find("\r\n\r\n") != std::string::npos) return gathered;
    if (ended()) return std::nullopt;
    const auto now = steady::now();
    const auto left = std::min({connection_deadline - (now - begin), connection_idle_limit - (now - last_bytes),
                                std::chrono::duration_cast<steady::duration>(sign_in_cycle)});
    if (left <= steady::duration::zero()) return std::nullopt;
    const Received got = connection.receive(gathered, std::chrono::ceil<std::chrono::milliseconds>(left), read_chunk);
    if (got == Received::ended) return std::nullopt;
    if (got == Received::nothing_yet) continue;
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

  auto listener = ZELK_TRY(platform::LoopbackListener::open());
  const unsigned port = listener.port();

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
    auto accepted = ZELK_TRY(listener.accept());
    if (!accepted) {
      sleeper.sleep_for(sign_in_cycle);
      continue;
    }
    platform::LoopbackConnection& connection = *accepted;
    std::optional<std::string> code;
    if (connection.set_io_limit(connection_idle_limit)) {
      if (auto request = read_request(connection, ended)) code = parse_sign_in_redirect(state, first_line(*request));
    }
    if (!code) {
      // Stopped while reading: the connection closes unanswered, like the port.
      if (auto end = wait_end()) return std::move(*end);
      connection.send_all(not_found_answer);
      continue;
    }
    auto exchanged = exchange_code(config, *code, verifier);
    connection.send_all(see_other_answer(config, exchanged ? "" : "?echec=1"));
    if (!exchanged) return fail(exchanged.error());
    presence_wake().store(true);
    return true;
  }
}

Result<bool> account_sign_in(const AccountConfig& config) {
  return account_sign_in(config, system_clock(), real_sleeper());
}

}  // namespace zelk::account
