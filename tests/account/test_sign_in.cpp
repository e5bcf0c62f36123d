// The browser sign-in: the redirect line rules, the PKCE values, and whole
// sign-ins against the loopback account server with a browser that follows the
// authorisation address, cancels, newer sign-ins and hostile connections.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <regex>
#include <thread>

#include "account/presence.hpp"
#include "account/sign_in.hpp"
#include "account/token.hpp"
#include "base/process_state.hpp"
#include "memory_tokens.hpp"
#include "support/account_server.hpp"

namespace zelk::account {
namespace {

using namespace std::chrono_literals;
using testing::AccountServer;
using testing::FollowingBrowser;
using testing::MemoryTokens;
using testing::Reply;

// Parentheses matter: with braces this would be a string of two characters, not 43 times S.
const std::string state(43, 'S');
// 43 characters with both - and _ among them, so cutting one off or adding one gives a code of the
// wrong length.
const std::string code = "abcdefghijklmnopqrstuvwxyz0123456789-_ABCDE";

// regex_match has to cover the whole string, so a longer one fails too.
bool url_safe_43(const std::string& s) { return std::regex_match(s, std::regex("[A-Za-z0-9_-]{43}")); }

// The order of the two values, extra pieces around them and a missing protocol version make no
// difference. When a name comes twice the first value is taken, so a later state cannot override
// the right one.
TEST(SignInRedirect, LinesThatGiveTheCode) {
  for (const std::string& line : {
           "GET /?state=" + state + "&code=" + code + " HTTP/1.1",
           "GET /?code=" + code + "&state=" + state + " HTTP/1.1",
           "GET /?x=1&state=" + state + "&y&code=" + code + "&z=",
           "GET /?state=" + state + "&code=" + code,                            // no protocol version
           "GET /?state=" + state + "&code=" + code + "&state=other HTTP/1.1",  // the first one counts
       }) {
    SCOPED_TRACE(line);
    auto got = parse_sign_in_redirect(state, line);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, code);
  }
}

TEST(SignInRedirect, LinesThatDoNot) {
  std::string wrong_state = state;
  // One changed character at the same length, so the value itself must be compared and not just
  // its form.
  wrong_state[10] = 'T';
  // Three groups: another method or path, a state that does not match, and a code that is not 43
  // base64url characters. %53 stands for S, so a parser that decoded the query would accept that
  // line; the state is compared as sent.
  for (const std::string& line : {
           std::string("GET /favicon.ico HTTP/1.1"),
           "POST /?state=" + state + "&code=" + code + " HTTP/1.1",
           "get /?state=" + state + "&code=" + code + " HTTP/1.1",
           std::string("GET / HTTP/1.1"),
           std::string("GET /?"),
           std::string("GET /"),
           "GET /?state=" + wrong_state + "&code=" + code,
           "GET /?state=" + state.substr(0, 42) + "&code=" + code,
           "GET /?state=%53" + state.substr(1) + "&code=" + code,
           "GET /?state=" + state + "&code=" + code.substr(0, 42),
           "GET /?state=" + state + "&code=" + code + "F",
           "GET /?state=" + state + "&code=" + code.substr(0, 42) + "%",
           "GET /?state=" + state + "&code=" + code.substr(0, 42) + "+",
           "GET /?state=" + state + "&code=" + code.substr(0, 42) + "=",
           "GET /?state=" + state,
           "GET /?state&code=" + code,
           "GET /x?state=" + state + "&code=" + code,
       }) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(parse_sign_in_redirect(state, line));
  }
}

TEST(QueryValue, PiecesAndEquals) {
  // The value runs from the first equals sign to the next &, so further equals signs belong to it.
  // A name without any equals sign has no value, which differs from the empty value in "b=".
  EXPECT_EQ(query_value("a=1&b=x=y", "b"), "x=y");
  EXPECT_EQ(query_value("a&b=2", "a"), std::nullopt);
  EXPECT_EQ(query_value("b=1&b=2", "b"), "1");
  EXPECT_EQ(query_value("&&b=", "b"), "");
  EXPECT_EQ(query_value("B=1", "b"), std::nullopt);
}

TEST(Pkce, Rfc7636Example) {
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  EXPECT_EQ(base64url(""), "");
  EXPECT_EQ(base64url("f"), "Zg");
  EXPECT_EQ(base64url("fo"), "Zm8");
  EXPECT_EQ(base64url("foo"), "Zm9v");
  // These two bytes give the sextets 62, 63 and 60. Ordinary base64 would write them as +/8= ;
  // here + becomes -, / becomes _ and the padding is dropped.
  EXPECT_EQ(base64url("\xfb\xff"), "-_8");
  auto a = random_code();
  auto b = random_code();
  ASSERT_TRUE(a && b);
  // 43 is the length of 32 bytes in base64 without padding.
  EXPECT_TRUE(url_safe_43(*a));
  EXPECT_NE(*a, *b);
}

TEST(SignInAnswers, FixedBytes) {
  // Pins the length of the fixed answer, whose text the connection tests below compare whole.
  EXPECT_EQ(not_found_answer.size(), 64u);
  AccountConfig config;
  config.base = "https://compte.example";
  // The whole answer is compared, header order and final empty line included. The second argument
  // is appended to the /connecte address as it stands.
  EXPECT_EQ(see_other_answer(config, "?echec=1"),
            "HTTP/1.1 303 See Other\r\nLocation: https://compte.example/connecte?echec=1\r\nContent-Length: 0\r\n"
            "Referrer-Policy: no-referrer\r\nConnection: close\r\n\r\n");
}

// A fake clock that moves only when the sign-in sleeps.
class StepClock final : public Clock, public Sleeper {
 public:
  std::chrono::steady_clock::time_point monotonic() override { return now.load(); }
  std::uint64_t unix_seconds() override { return 0; }
  std::int64_t local_day() override { return 0; }
  void sleep_for(std::chrono::milliseconds d) override {
    // Fake time moves by step, whatever length was asked for. With the default step of 0 it stands
    // still, so the 600-second limit is out of reach unless a test moves the clock.
    now.store(now.load() + step.load());
    if (on_sleep) on_sleep();
    // A short real pause, 5 ms at most, leaves the browser and socket threads time to work while
    // the sign-in loops.
    std::this_thread::sleep_for(std::min(d, std::chrono::milliseconds(5)));
    (void)d;
  }
  // Atomic because the sign-in often runs on a thread of its own while the test reads or moves the
  // clock.
  std::atomic<std::chrono::steady_clock::time_point> now{std::chrono::steady_clock::time_point{}};
  std::atomic<std::chrono::milliseconds> step{0ms};
  std::function<void()> on_sleep;
};

// What a test needs from an opened address. Port 0 means that none was opened in time or that it
// did not have the expected form.
struct Address {
  std::string challenge, state;
  unsigned port = 0;
};

Address parse_address(const std::string& base, const std::string& url) {
  std::smatch m;
  // The base is escaped first, as its dots would otherwise match any character. The pattern then
  // fixes the order of the parameters, the 43 characters of both values and a port without a
  // leading zero.
  const std::regex re(std::regex_replace(base, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                      R"(/autoriser\?challenge=([A-Za-z0-9_-]{43})&state=([A-Za-z0-9_-]{43})&port=([1-9][0-9]*))");
  if (!std::regex_match(url, m, re)) return {};
  return {m[1], m[2], static_cast<unsigned>(std::stoul(m[3]))};
}

// Connects to the loopback port, sends `bytes` and returns what came back
// (until the listener closes the connection).
std::string exchange_raw(unsigned port, const std::string& bytes, bool half_close = false) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    // A marker in place of an answer; tests use it to see that the port has been closed.
    return "refused";
  }
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // The listener may answer and close before all bytes are out, as with the 40000-byte request.
    // MSG_NOSIGNAL turns the resulting SIGPIPE, which would end the test process, into an error
    // return.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // Closes the sending side only: the listener sees the end of the request, and its answer can
  // still be read.
  if (half_close) ::shutdown(fd, SHUT_WR);
  std::string got;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return got;
}

struct SignInFixture {
  SignInFixture() {
    config.base = server.base();
    config.tokens = &tokens;
    config.open_address = [this](const std::string& address) -> Status {
      {
        // The lock covers only the list and is released before the hook runs, so a hook may call
        // opened_addresses() without blocking on the same mutex.
        std::lock_guard lock(mutex);
        opened.push_back(address);
      }
      if (on_open) on_open(address);
      return {};
    };
  }
  std::vector<std::string> opened_addresses() {
    std::lock_guard lock(mutex);
    return opened;
  }
  // Waits (real time, briefly) until the sign-in opened its n-th address.
  Address wait_opened(std::size_t n = 1) {
    // Gives up after 400 pauses of 5 ms, about two seconds, and then returns an address with port
    // 0.
    for (int i = 0; i < 400; ++i) {
      auto all = opened_addresses();
      if (all.size() >= n) return parse_address(config.base, all[n - 1]);
      std::this_thread::sleep_for(5ms);
    }
    return {};
  }

  AccountServer server;
  MemoryTokens tokens;
  AccountConfig config;
  StepClock clock;
  std::mutex mutex;
  std::vector<std::string> opened;
  std::function<void(const std::string&)> on_open;
};

TEST(SignIn, FollowingBrowserSignsIn) {
  SignInFixture f;
  FollowingBrowser browser;
  f.on_open = [&](const std::string& a) { browser.open(a); };
  // Lowered first, so that finding it raised afterwards proves this sign-in woke the presence
  // thread.
  presence_wake().store(false);
  // The same object serves as clock and as sleeper.
  auto r = account_sign_in(f.config, f.clock, f.clock);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(*r);
  EXPECT_EQ(read_token(f.config), AccountServer::token());
  EXPECT_EQ(f.server.good_exchanges(), 1u);
  EXPECT_TRUE(presence_wake().exchange(false));

  Address a = parse_address(f.config.base, f.opened_addresses().at(0));
  EXPECT_TRUE(url_safe_43(a.challenge));
  EXPECT_TRUE(url_safe_43(a.state));
  auto jeton = f.server.requests_to("/api/jeton");
  ASSERT_EQ(jeton.size(), 1u);
  EXPECT_EQ(jeton[0].header("authorization"), "");
  auto body = Json::parse(jeton[0].body);
  // Ties the two halves together: the challenge in the browser's address must be the hash of the
  // verifier that is later sent straight to the server.
  EXPECT_EQ(testing::s256_challenge(body["verifier"].get<std::string>()), a.challenge);
  EXPECT_TRUE(url_safe_43(body["verifier"].get<std::string>()));
  // The state travels through the browser, so it must not give the verifier away.
  EXPECT_NE(body["verifier"], a.state);

  browser.join();
  ASSERT_EQ(browser.landed().size(), 1u);
  // The browser ends on the plain /connecte page; a failed sign-in adds ?echec=1 to it.
  EXPECT_EQ(browser.landed()[0], "200 " + f.config.base + "/connecte");
  // The port is closed once the sign-in ended.
  EXPECT_EQ(exchange_raw(a.port, "GET / HTTP/1.1\r\n\r\n"), "refused");
}

TEST(SignIn, RefusedCodeSendsTheBrowserToTheFailurePage) {
  SignInFixture f;
  // An older token is put in place to show that a failed sign-in does not overwrite or remove it.
  f.tokens.entries[credential_target(f.config)] = "old";
  f.server.script("POST", "/api/jeton", Reply::json(R"({"error":"slow_down"})", 429));
  FollowingBrowser browser;
  f.on_open = [&](const std::string& a) { browser.open(a); };
  auto r = account_sign_in(f.config, f.clock, f.clock);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Trop d’essais d’affilée : réessaie plus tard.");
  browser.join();
  // The browser is told as well: it is sent to the failure page rather than left waiting on the
  // loopback port.
  EXPECT_EQ(browser.landed().at(0), "200 " + f.config.base + "/connecte?echec=1");
  EXPECT_EQ(f.tokens.entries[credential_target(f.config)], "old");
}

TEST(SignIn, HostileConnectionsGetTheNotFoundAnswerAndTheWaitGoesOn) {
  SignInFixture f;
  // The sign-in blocks until a good redirect comes, so it runs on another thread while this one
  // plays the clients. No hook is set, so the address is recorded and nothing follows it.
  auto done = std::async(std::launch::async, [&] { return account_sign_in(f.config, f.clock, f.clock); });
  Address a = f.wait_opened();
  ASSERT_NE(a.port, 0u);
  const std::string not_found(not_found_answer);
  std::string wrong = a.state;
  // Swaps the first character for one that surely differs, whatever random state was drawn.
  wrong[0] = wrong[0] == 'A' ? 'B' : 'A';

  EXPECT_EQ(exchange_raw(a.port, "GET /?state=" + wrong + "&code=" + code + " HTTP/1.1\r\n\r\n"), not_found);
  EXPECT_EQ(exchange_raw(a.port, "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n"), not_found);
  // More than 32 KiB without an end of headers: answered as soon as the cap is passed.
  EXPECT_EQ(exchange_raw(a.port, "GET /?" + std::string(40000, 'a')), not_found);
  // A request cut off before its empty line.
  EXPECT_EQ(exchange_raw(a.port, "GET /?state=" + a.state + "&code=" + code + " HTTP/1.1\r\n", true), not_found);
  // A client that sends nothing is answered after the 2-second read limit.
  const auto before = std::chrono::steady_clock::now();
  // The read limit runs on real time, as the fake clock stands still here, so the elapsed time is
  // taken from the real clock. The 1900 ms bound leaves a little room below the 2 seconds.
  EXPECT_EQ(exchange_raw(a.port, ""), not_found);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 1900ms);
  // None of these connections led to a code being exchanged.
  EXPECT_TRUE(f.server.requests_to("/api/jeton").empty());

  // Still waiting: the right redirect signs in.
  FollowingBrowser browser;
  // Rebuilds the recorded address from its parts and follows it now, with the listener still on
  // the same port.
  browser.open(f.config.base + "/autoriser?challenge=" + a.challenge + "&state=" + a.state +
               "&port=" + std::to_string(a.port));
  auto r = done.get();
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(*r);
}

// A local client that sends its bytes one at a time, each well within the read
// limit, and never ends its header block; it stops once it is answered or cut off.
class Trickler {
 public:
  // Connects in the constructor, so connected() is settled before the thread starts and both
  // threads can read it without a lock. The size is taken before the bytes move into the thread.
  Trickler(unsigned port, std::string bytes, std::chrono::milliseconds gap) : total_(bytes.size()) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    thread_ = std::thread([this, bytes = std::move(bytes), gap] {
      for (char c : bytes) {
        if (!connected_ || ::send(fd_, &c, 1, MSG_NOSIGNAL) != 1) break;
        ++sent_;
        pollfd p{fd_, POLLIN, 0};
        // The poll is both the gap between two bytes and the stop signal: it runs its full length
        // while nothing comes back and returns early once there is an answer or the connection is
        // closed.
        if (::poll(&p, 1, static_cast<int>(gap.count())) > 0) break;  // answered or closed
      }
      char buf[256];
      for (;;) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  ~Trickler() {
    // Still joinable means answer() was not called. The shutdown wakes a poll or recv in progress,
    // so the join cannot hang on a listener that stays silent.
    if (thread_.joinable()) {
      ::shutdown(fd_, SHUT_RDWR);
      thread_.join();
    }
    ::close(fd_);
  }
  bool connected() const { return connected_; }
  std::size_t sent() const { return sent_.load(); }
  std::size_t total() const { return total_; }
  // Waits at most about ten seconds and then returns without an error, so the checks that follow
  // have to notice a client that got stuck.
  void wait_sent(std::size_t n) {
    for (int i = 0; i < 2000 && sent_.load() < n; ++i) std::this_thread::sleep_for(5ms);
  }
  // What came back before the listener closed the connection.
  std::string answer() {
    // The join makes answer_ complete and readable from this thread. It can happen only once, so a
    // second call would throw.
    thread_.join();
    return answer_;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::size_t total_;
  std::atomic<std::size_t> sent_{0};
  std::string answer_;
  std::thread thread_;
};

TEST(SignIn, TricklingClientDoesNotHoldTheRealRedirectBack) {
  SignInFixture f;
  auto done = std::async(std::launch::async, [&] { return account_sign_in(f.config, f.clock, f.clock); });
  Address a = f.wait_opened();
  ASSERT_NE(a.port, 0u);
  // Thirty seconds of bytes at one a second: each within the 2-second read limit.
  Trickler slow(a.port, "GET /?state=" + a.state.substr(0, 18), 1000ms);
  ASSERT_TRUE(slow.connected());
  // Two bytes out before the browser starts, so the slow client is already there when the real
  // redirect arrives.
  slow.wait_sent(2);
  FollowingBrowser browser;
  browser.open(f.config.base + "/autoriser?challenge=" + a.challenge + "&state=" + a.state +
               "&port=" + std::to_string(a.port));
  auto r = done.get();
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(*r);
  browser.join();
  EXPECT_EQ(browser.landed().at(0), "200 " + f.config.base + "/connecte");
  // The slow client was cut off long before it had sent all it meant to.
  EXPECT_EQ(slow.answer(), std::string(not_found_answer));
  EXPECT_LT(slow.sent(), slow.total());
}

TEST(SignIn, WaitEndsWhileATricklingClientIsRead) {
  // One way of ending the wait from outside, with the expected result: a cancel gives the value
  // false, a timeout gives an error text.
  struct Case {
    const char* what;
    std::function<void(SignInFixture&)> end;
    std::optional<std::string> error;  // nothing: the sign-in replies false
  };
  const std::vector<Case> cases = {
      {"cancel", [](SignInFixture&) { raise_sign_in_generation(); }, std::nullopt},
      {"past 600 seconds", [](SignInFixture& f) { f.clock.now.store(f.clock.now.load() + 601s); },
       std::string(sign_in_timeout_text)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SignInFixture f;
    auto done = std::async(std::launch::async, [&] { return account_sign_in(f.config, f.clock, f.clock); });
    Address a = f.wait_opened();
    ASSERT_NE(a.port, 0u);
    // 72 bytes at 300 ms each last over 21 seconds, so the client is still sending when the wait
    // is ended.
    Trickler slow(a.port, "GET /?state=" + std::string(60, 'x'), 300ms);
    ASSERT_TRUE(slow.connected());
    slow.wait_sent(3);  // taken by the listener and being read
    // Acts from the test's thread while the sign-in is in the middle of a read, so the read has to
    // notice the generation and the clock between bytes.
    c.end(f);
    auto r = done.get();
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_FALSE(*r);
    }
    // Stopped between two of its bytes: closed without an answer, the port too.
    EXPECT_EQ(slow.answer(), "");
    EXPECT_LT(slow.sent(), slow.total());
    EXPECT_EQ(exchange_raw(a.port, "GET / HTTP/1.1\r\n\r\n"), "refused");
  }
}

TEST(SignIn, CancelStopsTheWaitAndClosesThePort) {
  SignInFixture f;
  auto done = std::async(std::launch::async, [&] { return account_sign_in(f.config, f.clock, f.clock); });
  Address a = f.wait_opened();
  ASSERT_NE(a.port, 0u);
  raise_sign_in_generation();  // what account_cancel does
  // A bound in real time. The fake clock stands still, so nothing but the raised generation can
  // end this wait.
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  auto r = done.get();
  // A cancel is not an error: the call succeeds with the value false and no token is stored.
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(*r);
  EXPECT_EQ(exchange_raw(a.port, "GET / HTTP/1.1\r\n\r\n"), "refused");
  EXPECT_FALSE(read_token(f.config));
}

TEST(SignIn, NewerSignInStopsTheOlder) {
  SignInFixture f;
  auto first = std::async(std::launch::async, [&] { return account_sign_in(f.config, f.clock, f.clock); });
  Address a1 = f.wait_opened(1);
  FollowingBrowser browser;
  f.on_open = [&](const std::string& a) { browser.open(a); };
  // Runs on this thread while the first is still waiting. Starting it raises the generation, which
  // the first takes as a cancel, so the first ends with false and not with an error.
  auto second = account_sign_in(f.config, f.clock, f.clock);
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(*second);
  auto r1 = first.get();
  ASSERT_TRUE(r1);
  EXPECT_FALSE(*r1);
  Address a2 = parse_address(f.config.base, f.opened_addresses().at(1));
  // Nothing is reused: port, state and challenge are new, so a late redirect meant for the first
  // sign-in does not fit the second.
  EXPECT_NE(a1.port, a2.port);
  EXPECT_NE(a1.state, a2.state);
  EXPECT_NE(a1.challenge, a2.challenge);
}

TEST(SignIn, GivesUpAfterSixHundredSeconds) {
  SignInFixture f;
  // 600 s exactly still waits; the cycle after it ends the sign-in.
  f.clock.step = 100s;
  std::atomic<int> sleeps{0};
  f.clock.on_sleep = [&] { ++sleeps; };
  auto r = account_sign_in(f.config, f.clock, f.clock);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Connexion abandonnée : le navigateur n’a pas répondu.");
  EXPECT_EQ(sleeps.load(), 7);
}

TEST(SignIn, NoBrowserFailsAtOnce) {
  SignInFixture f;
  // The cause given here does not reach the user: the sign-in replaces it with its own fixed
  // sentence and does not wait for a redirect that cannot come.
  f.config.open_address = [](const std::string&) -> Status { return fail("no handler for https"); };
  auto r = account_sign_in(f.config, f.clock, f.clock);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Le navigateur ne s’est pas ouvert.");
}

}  // namespace
}  // namespace zelk::account
