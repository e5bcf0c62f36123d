// The road to the account server: headers and bodies as sent, every kind of
// answer and what it becomes, the limits, and the token forgotten on 401.
#include <gtest/gtest.h>

#include "account/requests.hpp"
#include "account/token.hpp"
#include "memory_tokens.hpp"
#include "support/account_server.hpp"

namespace zelk::account {
namespace {

using testing::AccountServer;
using testing::MemoryTokens;
using testing::Reply;
using testing::ScriptedServer;

// 43 characters of the base64url alphabet, the same form as the codes the sign-in tests check.
constexpr const char* token = "Tk0123456789abcdefghijklmnopqrstuvwxyz-_ABC";

struct Fixture {
  explicit Fixture(ScriptedServer::Scheme scheme = ScriptedServer::Scheme::http) : server(scheme) {
    config.base = server.base();
    config.tokens = &tokens;
    tokens.entries[credential_target(config)] = token;
  }
  // Asks through read_token, as the program does, so it tells what a later request would find.
  bool token_kept() { return read_token(config).has_value(); }

  AccountServer server;
  MemoryTokens tokens;
  AccountConfig config;
};

TEST(AccountRequest, WithoutTokenSendsNothing) {
  Fixture f;
  f.tokens.entries.clear();
  auto r = account_request(f.config, "GET", "moi");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Tu as été déconnecté : connecte-toi de nouveau.");
  // Counts connections and not just requests: without a token the server is not even contacted.
  EXPECT_EQ(f.server.raw().connection_count(), 0u);
}

TEST(AccountRequest, HeadersAndBodiesAsSent) {
  Fixture f;
  ASSERT_TRUE(account_request(f.config, "POST", "deconnexion"));
  ASSERT_TRUE(account_request(f.config, "POST", "moi", Json::parse(R"({"share":1,"bio":"salut"})")));
  ASSERT_TRUE(account_request(f.config, "GET", "amis", Json::parse(R"({"ignored":true})")));
  ASSERT_TRUE(account_request(f.config, "DELETE", "amis/Nox", Json::parse(R"({"ignored":true})")));
  auto seen = f.server.requests();
  // The checks below index into the list, so a wrong count has to end the test here.
  ASSERT_EQ(seen.size(), 4u);

  EXPECT_EQ(seen[0].path, "/api/deconnexion");
  // A POST without a value still carries a body, the JSON null, and its content type.
  EXPECT_EQ(seen[0].body, "null");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[1].body, R"({"bio":"salut","share":1})");  // keys in byte order, compact
  // GET and DELETE were given a value too, but it is dropped: no body and no content type go out.
  for (int i : {2, 3}) {
    EXPECT_EQ(seen[i].body, "");
    EXPECT_EQ(seen[i].header("content-type"), "");
  }
  EXPECT_EQ(seen[3].method, "DELETE");
  EXPECT_EQ(seen[3].path, "/api/amis/Nox");
  for (auto& r : seen) {
    EXPECT_EQ(r.header("authorization"), std::string("Bearer ") + token);
    // The program's version is part of the expected text, so raising it means changing this line
    // as well.
    EXPECT_EQ(r.header("user-agent"), "Zelk/0.19.14");
  }

  // account_call takes the token as an argument and does not look in the store: with nullopt no
  // authorization header goes out, although this fixture holds a token.
  auto call = account_call(f.config, "POST", "jeton", std::nullopt, Json::object());
  ASSERT_TRUE(call);
  EXPECT_EQ(f.server.requests().back().header("authorization"), "");
}

// One answer of the server and what must come of it: a value or an exact sentence, and whether the
// token is still there afterwards.
struct AnswerCase {
  const char* name;
  int status;
  std::string body;
  const char* error;  // nullptr: success
  bool token_kept;
};

// The body is judged before the status. Unless it is one well-formed JSON document in UTF-8, the
// result is "no answer", even with status 200 or 401. After that, 200 gives the value, and another
// status gives the sentence for its "error" string, or the general refusal when the code is
// unknown or not a string. So a 401 with {} forgets the token, while a 401 with an empty body
// keeps it.
TEST(AccountRequest, AnswersBecomeValuesOrSentences) {
  // The cases keep c_str() pointers into this string and the next, so both must stay alive and
  // unchanged until the loop ends.
  const std::string no_answer = "Le serveur des comptes ne répond pas : réessaie plus tard.";
  const std::string refused = "Le serveur des comptes a refusé : réessaie plus tard.";
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::vector<AnswerCase> cases = {
      {"200 null", 200, "null", nullptr, true},
      {"200 array", 200, "[1,2]", nullptr, true},
      {"200 empty", 200, "", no_answer.c_str(), true},
      {"204 empty", 204, "", no_answer.c_str(), true},
      {"201 object", 201, "{}", refused.c_str(), true},
      {"401 signed_out", 401, R"({"error":"signed_out"})", "Tu as été déconnecté : connecte-toi de nouveau.", false},
      {"401 empty object", 401, "{}", refused.c_str(), false},
      {"401 empty body", 401, "", no_answer.c_str(), true},
      {"401 html", 401, "<html>no</html>", no_answer.c_str(), true},
      {"404 no_member", 404, R"({"error":"no_member"})", "Aucun membre ne porte ce pseudo.", true},
      {"400 other case", 400, R"({"error":"No_member"})", refused.c_str(), true},
      {"400 number code", 400, R"({"error":5})", refused.c_str(), true},
      {"400 array", 400, R"(["no_member"])", refused.c_str(), true},
      {"400 string", 400, R"("no_member")", refused.c_str(), true},
      {"429 slow_down", 429, R"({"error":"slow_down"})", "Trop d’essais d’affilée : réessaie plus tard.", true},
      {"500 slow_down", 500, R"({"error":"slow_down"})", "Trop d’essais d’affilée : réessaie plus tard.", true},
      {"409 friends", 409, R"({"error":"too_many_friends"})", "Une des deux listes d’amis est pleine (200 au plus).",
       true},
      {"409 requests", 409, R"({"error":"too_many_requests"})",
       "Trop de demandes sans réponse : annules-en avant d’en envoyer d’autres.", true},
      {"two documents", 200, "{} {}", no_answer.c_str(), true},
      {"white space around", 200, " \n{\"a\":1}\t", nullptr, true},
      {"not UTF-8", 200, "\"caf\xe9\"", no_answer.c_str(), true},
      {"nested too deep", 200, deep, no_answer.c_str(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A 401 case removes the token, so each case needs a fixture of its own.
    Fixture f;
    f.server.script("GET", "/api/moi", Reply::bytes(c.body, "application/json", c.status));
    auto r = account_request(f.config, "GET", "moi");
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r) << r.error();
      // Compared as parsed values, so the white space around a document does not matter.
      EXPECT_EQ(*r, Json::parse(c.body));
    }
    EXPECT_EQ(f.token_kept(), c.token_kept);
  }
}

TEST(AccountRequest, RedirectIsAnAnswerNotFollowed) {
  Fixture f;
  Reply moved = Reply::redirect(f.server.base() + "/api/amis", 302);
  // With a JSON body, a 302 is read like any other status that is not 200: its error code picks
  // the sentence.
  moved.body = R"({"error":"slow_down"})";
  moved.headers.emplace_back("Content-Type", "application/json");
  f.server.script("GET", "/api/moi", moved);
  auto r = account_request(f.config, "GET", "moi");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Trop d’essais d’affilée : réessaie plus tard.");

  // The same redirect without a JSON body counts as no answer. The last check covers both
  // redirects, since the address they point to must not have been asked for at all.
  f.server.script("GET", "/api/moi", Reply::redirect(f.server.base() + "/api/amis", 302));
  r = account_request(f.config, "GET", "moi");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Le serveur des comptes ne répond pas : réessaie plus tard.");
  EXPECT_TRUE(f.server.requests_to("/api/amis").empty());
}

TEST(AccountRequest, BodyOfOneMebibyteAtMost) {
  Fixture f;
  const std::size_t limit = 1048576;
  // Two quotes and 1048574 letters make exactly 1048576 bytes, the largest body accepted.
  std::string exact = "\"" + std::string(limit - 2, 'a') + "\"";
  f.server.script("GET", "/api/moi", Reply::json(exact));
  auto r = account_request(f.config, "GET", "moi");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->get_ref<const std::string&>().size(), limit - 2);

  // A trailing space is valid JSON, so only the size, now 1048577 bytes, can be the reason for the
  // refusal.
  f.server.script("GET", "/api/moi", Reply::json(exact + " "));
  r = account_request(f.config, "GET", "moi");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Le serveur des comptes ne répond pas : réessaie plus tard.");
}

TEST(AccountRequest, SilentServerEndsAtTheTimeLimit) {
  Fixture f;
  // A short limit keeps the test quick, as it has to wait the whole of it out.
  f.config.time_limit = std::chrono::milliseconds(300);
  f.server.script("GET", "/api/moi", Reply::stalled(Reply::Stall::before_headers));
  auto r = account_request(f.config, "GET", "moi");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Le serveur des comptes ne répond pas : réessaie plus tard.");
  // Silence is not a sign-out: only an answer from the server may cost the user the token.
  EXPECT_TRUE(f.token_kept());
  f.server.raw().stop();
}

TEST(AccountRequest, NoServerIsNoAnswer) {
  Fixture f;
  f.config.base = "http://127.0.0.1:" + std::to_string(testing::closed_port());
  // The entry is looked up by server address, and the address has just changed. Without a token
  // under the new one, the request would stop at the signed-out sentence and never try to connect.
  f.tokens.entries[credential_target(f.config)] = token;
  auto r = account_request(f.config, "GET", "moi");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Le serveur des comptes ne répond pas : réessaie plus tard.");
}

TEST(AccountRequest, SecureServerWithItsAuthority) {
  Fixture f(ScriptedServer::Scheme::https);
  // Makes sure the refusal below comes from the certificate check and not from a server that fell
  // back to plain http.
  ASSERT_TRUE(f.config.base.starts_with("https://"));
  // Not trusted: no answer.
  auto r = account_request(f.config, "GET", "amis");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Le serveur des comptes ne répond pas : réessaie plus tard.");

  // The same request to the same server now succeeds, so the missing authority was the only
  // obstacle.
  f.config.extra_ca_pem = testing::test_ca_pem();
  r = account_request(f.config, "GET", "amis");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->contains("friends"));
}

TEST(AccountErrorText, KnownCodesAndTheRest) {
  EXPECT_EQ(account_error_text("no_member"), "Aucun membre ne porte ce pseudo.");
  EXPECT_EQ(account_error_text("signed_out"), "Tu as été déconnecté : connecte-toi de nouveau.");
  // Codes are matched whole and by case: a trailing space or capital letters make a code unknown,
  // and an unknown code gets the general refusal.
  for (const char* other : {"", "NO_MEMBER", "signed_out ", "unknown"})
    EXPECT_EQ(account_error_text(other), "Le serveur des comptes a refusé : réessaie plus tard.");
}

TEST(SortedJson, MembersInByteOrderAtEveryDepth) {
  Json v = Json::parse(R"({"b":[{"z":1,"a":2}],"B":null,"a":{"y":true,"x":false}})");
  // Capital B (0x42) sorts before a (0x61), and the object inside the array is sorted as well.
  EXPECT_EQ(write_json(sorted_json(v)), R"({"B":null,"a":{"x":false,"y":true},"b":[{"a":2,"z":1}]})");
}

}  // namespace
}  // namespace zelk::account
