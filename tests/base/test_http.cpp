/*
 * Runs the HTTP client against scripted servers that record what reaches them, so a test can check
 * both the result of a call and what was really sent. A test registers a reply per path, sends a
 * request, then looks at the response or the error. Errors carry a text and a stage: request
 * covers connecting, redirects and a refused status, while body covers what goes wrong once the
 * headers have arrived. Both are compared exactly in many places, so a change of wording in the
 * client shows up here.
 */
#include "base/http.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/https_server.hpp"

namespace zelk::http {
namespace {

using testing::Received;
using testing::Reply;
using testing::ScriptedServer;

// The client trusts the test authority only through extra_ca_pem; without it no https server here
// would be accepted. Timing tests pass their own deadline in place of the 20 seconds.
ClientOptions test_options(std::chrono::milliseconds deadline = std::chrono::milliseconds(20000)) {
  ClientOptions o;
  o.user_agent = "Zelk/0.19.14";
  o.deadline = deadline;
  o.extra_ca_pem = testing::test_ca_pem();
  return o;
}

TEST(Http, GetsBodyStatusAndHeadersWithUserAgent) {
  ScriptedServer server;
  Reply r = Reply::json(R"({"ok":true})");
  r.headers.emplace_back("X-Extra", "yes");
  server.on("/a", r);
  Client client(test_options());
  auto got = client.get(server.url("/a?x=1"));
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, R"({"ok":true})");
  // The header was set as "X-Extra", so this lookup also shows that case does not matter in names.
  EXPECT_EQ(got->header("x-extra"), "yes");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The reply registered for "/a" also answers "/a?x=1": the server keeps path and query apart.
  EXPECT_EQ(seen[0].path, "/a");
  EXPECT_EQ(seen[0].query, "x=1");
  EXPECT_EQ(seen[0].header("user-agent"), "Zelk/0.19.14");
}

TEST(Http, UntrustedServerIsRefused) {
  ScriptedServer server;
  server.on("/a", Reply::json("1"));
  ClientOptions o = test_options();
  // With the test authority removed, the certificate can no longer be verified.
  o.extra_ca_pem.clear();
  auto got = Client(o).get(server.url("/a"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().stage, Error::Stage::request);
  // A count of zero shows that the refusal came during the handshake, before any request was sent.
  EXPECT_EQ(server.request_count(), 0u);
}

// A certificate from a trusted authority is not enough: it must name the host.
TEST(Http, CertificateForAnotherHostIsRefused) {
  ScriptedServer server(ScriptedServer::Scheme::https_for_another_name);
  server.on("/a", Reply::json("1"));
  auto got = Client(test_options()).get(server.url("/a"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().stage, Error::Stage::request);
  EXPECT_EQ(server.request_count(), 0u);
  // The same authority's certificate for the host itself is taken.
  ScriptedServer right;
  right.on("/a", Reply::json("1"));
  EXPECT_TRUE(Client(test_options()).get(right.url("/a")));
}

TEST(Http, PostsJsonWithBearerToken) {
  ScriptedServer server;
  server.on("/api/moi", Reply::json(R"({"saved":1})"));
  Request req;
  req.method = "POST";
  req.url = server.url("/api/moi");
  // bearer() yields a complete Authorization header, seen below as "Bearer tok".
  req.headers = {bearer("tok"), {"Content-Type", "application/json"}};
  req.body = R"({"a":"b"})";
  auto got = Client(test_options()).send(req);
  ASSERT_TRUE(got) << got.error().text;
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, R"({"a":"b"})");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer tok");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
}

TEST(Http, DeleteWithoutBody) {
  ScriptedServer server;
  server.on("/api/amis/x", Reply::json("null"));
  Request req;
  req.method = "DELETE";
  req.url = server.url("/api/amis/x");
  ASSERT_TRUE(Client(test_options()).send(req));
  EXPECT_EQ(server.requests().at(0).method, "DELETE");
}

TEST(Http, FollowsRedirectsToHttpsAndCountsThem) {
  ScriptedServer server;
  server.on("/end", Reply::json("42"));
  // Ten hops lead from /r0 through /r9 to /end. The first nine targets are full URLs and the last
  // is a bare path, so both forms have to be resolved.
  for (int i = 0; i < 10; ++i)
    server.on("/r" + std::to_string(i), Reply::redirect(i == 9 ? "/end" : server.url("/r" + std::to_string(i + 1))));
  auto ten = Client(test_options()).get(server.url("/r0"));
  ASSERT_TRUE(ten) << ten.error().text;
  EXPECT_EQ(ten->body, "42");
  // The response carries the address reached after the redirects, not the one asked for.
  EXPECT_EQ(ten->url, server.url("/end"));

  // One more hop in front of the chain passes the limit: ten are followed, the eleventh is an
  // error.
  server.on("/more", Reply::redirect("/r0"));  // eleven hops
  auto eleven = Client(test_options()).get(server.url("/more"));
  ASSERT_FALSE(eleven);
  EXPECT_EQ(eleven.error().text, "too many redirects");
  EXPECT_EQ(eleven.error().stage, Error::Stage::request);
}

TEST(Http, RedirectToPlainHttpIsRefused) {
  ScriptedServer plain(ScriptedServer::Scheme::http);
  plain.on("/x", Reply::json("1"));
  ScriptedServer server;
  server.on("/go", Reply::redirect(plain.url("/x")));
  auto got = Client(test_options()).get(server.url("/go"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "configured for https only: " + plain.url("/x"));
  // The target is refused before it is contacted, not after its reply. The error names the
  // redirect's target, not the address first asked for.
  EXPECT_EQ(plain.request_count(), 0u);

  auto direct = Client(test_options()).get(plain.url("/x"));
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().text, "configured for https only: " + plain.url("/x"));
}

TEST(Http, PlainHttpWhenAllowed) {
  ScriptedServer plain(ScriptedServer::Scheme::http);
  plain.on("/x", Reply::json("1"));
  ClientOptions o = test_options();
  o.https_only = false;
  auto got = Client(o).get(plain.url("/x"));
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(got->body, "1");
}

TEST(Http, BearerTokenStaysOnItsOrigin) {
  ScriptedServer other;
  other.on("/x", Reply::json("1"));
  ScriptedServer server;
  // The two servers are different origins, so following this redirect must drop the Authorization
  // header.
  server.on("/go", Reply::redirect(other.url("/x"), 307));
  Request req;
  req.url = server.url("/go");
  req.headers = {bearer("secret")};
  ASSERT_TRUE(Client(test_options()).send(req));
  EXPECT_EQ(server.requests().at(0).header("authorization"), "Bearer secret");
  // The second server did get a request, or at(0) would throw; only the token is absent from it.
  EXPECT_EQ(other.requests().at(0).header("authorization"), "");
}

TEST(Http, ErrorStatusFailsUnlessAsked) {
  ScriptedServer server;
  server.on("/gone", Reply::json(R"({"error":"no_member"})", 404));
  auto got = Client(test_options()).get(server.url("/gone"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "http status: 404");
  EXPECT_EQ(got.error().stage, Error::Stage::request);

  Request req;
  req.url = server.url("/gone");
  // With this off, a 404 is an ordinary response, and the caller can read the error body that the
  // default call above does not return.
  req.fail_on_error_status = false;
  auto read = Client(test_options()).send(req);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 404);
  EXPECT_EQ(read->body, R"({"error":"no_member"})");
}

TEST(Http, BodyLimitIsExact) {
  // 8 << 20 is 8388608, the number in the error text below. A body of that size passes, and one
  // byte more fails.
  constexpr std::size_t limit = 8u << 20;
  ScriptedServer server;
  server.on("/exact", Reply::bytes(std::string(limit, 'a')));
  server.on("/over", Reply::bytes(std::string(limit + 1, 'a')));
  Client client(test_options());
  auto exact = client.get(server.url("/exact"), limit);
  ASSERT_TRUE(exact) << exact.error().text;
  EXPECT_EQ(exact->body.size(), limit);
  auto over = client.get(server.url("/over"), limit);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text, "the response body is larger than request limit: 8388608");
  // The stage is body because the status and headers had already been accepted.
  EXPECT_EQ(over.error().stage, Error::Stage::body);
}

TEST(Http, StopAtLimitReadsNoFurther) {
  ScriptedServer server;
  server.on("/long", Reply::bytes(std::string(100, 'a') + std::string(1 << 20, 'b')));
  server.on("/short", Reply::bytes("abc"));
  Client client(test_options());
  Request r;
  r.url = server.url("/long");
  // The limit falls one byte into the run of b, so the result must be 100 times a and a single b.
  // Since stop_at_limit is set, reaching the limit is a success with a cut body and not an error.
  r.body_limit = 101;
  r.stop_at_limit = true;
  // The reserve is no bound: the body grows to 101 bytes with 100 reserved.
  r.body_reserve = 100;
  auto cut = client.send(r);
  ASSERT_TRUE(cut) << cut.error().text;
  EXPECT_EQ(cut->body, std::string(100, 'a') + "b");
  // A body shorter than the limit comes back whole under the same settings.
  r.url = server.url("/short");
  auto whole = client.send(r);
  ASSERT_TRUE(whole) << whole.error().text;
  EXPECT_EQ(whole->body, "abc");
}

TEST(Http, ReserveThatCannotBeHadIsAnError) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer ends the process on an allocation it cannot make instead of failing it";
#endif
  ScriptedServer server;
  server.on("/x", Reply::bytes("abc"));
  Client client(test_options());
  Request r;
  r.url = server.url("/x");
  // The failed allocation must come back as an error value in the body stage, although the three
  // bytes of the reply would fit easily.
  r.body_reserve = std::size_t{1} << 62;  // far beyond any memory
  auto got = client.send(r);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "Le téléchargement ne tient pas en mémoire.");
  EXPECT_EQ(got.error().stage, Error::Stage::body);
}

TEST(Http, DeadlineCoversTheWholeCall) {
  ScriptedServer server;
  server.on("/body", Reply::stalled(Reply::Stall::after_headers));
  server.on("/head", Reply::stalled(Reply::Stall::before_headers));
  Client client(test_options(std::chrono::milliseconds(700)));
  auto start = std::chrono::steady_clock::now();
  auto body = client.get(server.url("/body"));
  ASSERT_FALSE(body);
  // The text is the same for both stalls; the stage tells whether the headers had arrived.
  EXPECT_EQ(body.error().text, "timeout: global");
  EXPECT_EQ(body.error().stage, Error::Stage::body);
  auto head = client.get(server.url("/head"));
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().text, "timeout: global");
  EXPECT_EQ(head.error().stage, Error::Stage::request);
  // Two calls of 700 ms take about 1.4 s, and the rest up to ten seconds is slack for a slow
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Http, ASilentServerEndsTheCallLongBeforeTheDeadline) {
  ScriptedServer server;
  server.on("/head", Reply::stalled(Reply::Stall::before_headers));
  server.on("/body", Reply::stalled(Reply::Stall::after_headers));
  // A body that announces more than it sends, then holds the connection.
  Reply part = Reply::bytes("first bytes");
  // Only the 11 bytes of "first bytes" are sent, so the client keeps waiting for the other 989.
  part.announced_length = 1000;
  part.stall = Reply::Stall::after_body;
  server.on("/part", part);
  server.on("/whole", Reply::json(R"({"a":1})"));
  // Ten minutes is far beyond the silence limit, so a prompt end can come only from the latter.
  ClientOptions o = test_options(std::chrono::minutes(10));
  // Long enough that a loaded machine's loopback server still counts as prompt.
  o.silence_limit = std::chrono::milliseconds(1500);
  const Client client(o);
  struct Case {
    const char* path;
    Error::Stage stage;
  } cases[] = {{"/head", Error::Stage::request}, {"/body", Error::Stage::body}, {"/part", Error::Stage::body}};
  for (const auto& c : cases) {
    auto got = client.get(server.url(c.path));
    ASSERT_FALSE(got) << c.path;
    // The flag lets a caller tell silence from an expired deadline without parsing the text.
    EXPECT_TRUE(got.error().silent) << c.path;
    EXPECT_EQ(got.error().text, "timeout: no data received for 1500 ms") << c.path;
    EXPECT_EQ(got.error().stage, c.stage) << c.path;
  }
  auto whole = client.get(server.url("/whole"));
  ASSERT_TRUE(whole) << whole.error().text;
  EXPECT_EQ(whole->body, R"({"a":1})");
  // Whole seconds are written in s, while the 1500 ms above stay in ms.
  EXPECT_EQ(silence_text(std::chrono::seconds(30)), "timeout: no data received for 30 s");
}

TEST(Http, OneDeadlineSpansEveryRedirectHop) {
  // Each hop alone is well within the deadline; together they are not.
  ScriptedServer server;
  for (int i = 0; i < 4; ++i)
    server.on("/hop" + std::to_string(i), [i](const Received&) {
      // Four hops of 300 ms need 1200 ms against a deadline of 800. The third is still being
      // answered when time runs out, so a fourth request is not reached; a deadline restarted at
      // each hop would let the call succeed.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return Reply::redirect("/hop" + std::to_string(i + 1));
    });
  server.on("/hop4", Reply::json("1"));
  auto got = Client(test_options(std::chrono::milliseconds(800))).get(server.url("/hop0"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "timeout: global");
  EXPECT_EQ(got.error().stage, Error::Stage::request);
  EXPECT_LT(server.request_count(), 4u);
}

TEST(Http, BodyCutShortIsABodyError) {
  ScriptedServer server;
  Reply r = Reply::bytes("abc");
  // Three bytes arrive where 100 were announced. A short body must be an error, or a truncated
  // download would pass for a complete one.
  r.announced_length = 100;
  server.on("/cut", r);
  auto got = Client(test_options()).get(server.url("/cut"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().stage, Error::Stage::body);
  EXPECT_FALSE(got.error().text.empty());
}

TEST(Http, ClosedPortFailsBeforeAnyResponse) {
  auto got = Client(test_options()).get("https://127.0.0.1:" + std::to_string(testing::closed_port()) + "/x");
  ASSERT_FALSE(got);
  // No connection means no headers, hence the request stage.
  EXPECT_EQ(got.error().stage, Error::Stage::request);
  EXPECT_FALSE(got.error().text.empty());
}

TEST(Http, OneClientServesSeveralThreads) {
  ScriptedServer server;
  server.on("/n", Reply::json("7"));
  Client client(test_options());
  std::vector<std::thread> threads;
  // The counter is atomic because all four threads raise it; 4 threads with 5 calls each make 20.
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 5; ++j)
        if (auto r = client.get(server.url("/n")); r && r->body == "7") ++ok;
    });
  // Joining comes before the checks, so that the count is final and no thread still uses the
  // client or server.
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 20);
  // Connections are kept for reuse within the client.
  EXPECT_LT(server.connection_count(), 20u);
}

TEST(Http, PercentEncodingKeepsOnlyTheUnreservedSet) {
  EXPECT_EQ(percent_encode("a b&c=d"), "a%20b%26c%3Dd");
  EXPECT_EQ(percent_encode("-._~!*()AZaz09"), "-._~!*()AZaz09");
  // Encoding works on UTF-8 bytes, so é becomes the two escapes %C3%A9. The percent sign is
  // escaped too, so encoding a text twice changes it again.
  EXPECT_EQ(percent_encode("é/+?#%"), "%C3%A9%2F%2B%3F%23%25");
  EXPECT_EQ(with_query("https://h/p", {{"term", "Tom & Jerry"}, {"cc", "us"}}),
            "https://h/p?term=Tom%20%26%20Jerry&cc=us");
  // An empty value keeps its name and equals sign; the parameter is not dropped.
  EXPECT_EQ(with_query("https://h/p", {{"term", ""}}), "https://h/p?term=");
}

}  // namespace
}  // namespace zelk::http
