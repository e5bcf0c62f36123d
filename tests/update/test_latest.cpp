/*
 * Follows a release description from JSON text on a server to the decision whether its version is
 * newer. The reading tests hand strings to read_latest and compare the record or the whole error
 * text. The fetching tests register a reply on a scripted HTTPS server and then call fetch_latest,
 * which must ask for /zelk/latest.json under the base address. A later reply for a path replaces
 * the earlier one, so one test can run several cases in turn. Version strings are checked apart
 * from both, through parse_version and is_newer.
 */
#include <gtest/gtest.h>

#include "support/https_server.hpp"
#include "update/latest.hpp"

namespace zelk::update {
namespace {

using testing::Reply;
using testing::ScriptedServer;

constexpr const char* full_object =
    R"({"version":"0.20.0","size":123,"sha256":"ab","url":"u","signature":"s","notes":{"fr":"Bonjour","en":"Hello"}})";

TEST(ReadLatest, ObjectWithEveryField) {
  auto l = read_latest(full_object);
  ASSERT_TRUE(l) << l.error();
  EXPECT_EQ(l->version, "0.20.0");
  EXPECT_EQ(l->size, 123u);
  EXPECT_EQ(l->sha256, "ab");
  EXPECT_EQ(l->url, "u");
  EXPECT_EQ(l->signature, "s");
  EXPECT_EQ(l->notes, (std::map<std::string, std::string>{{"en", "Hello"}, {"fr", "Bonjour"}}));
}

TEST(ReadLatest, ArrayFormMatchesObjectForm) {
  auto from_array = read_latest(R"( ["0.20.0", 123, "ab", "u", "s", {"fr":"Bonjour","en":"Hello"}] )");
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(*from_array, *read_latest(full_object));
  // The notes come sixth and may be left out, so five elements read and give an empty map, while
  // the refusals below turn down four.
  auto without_notes = read_latest(R"(["0.20.0", 123, "ab", "u", "s"])");
  ASSERT_TRUE(without_notes) << without_notes.error();
  EXPECT_TRUE(without_notes->notes.empty());
}

TEST(ReadLatest, ToleratesWhatTheRecordAllows) {
  // Unknown keys are skipped whatever they hold, notes may be absent, escapes are
  // undone, a repeated note keeps its last text, the largest size reads.
  auto l = read_latest(
      "\n {\"extra\":{\"deep\":[1,2.5,{\"x\":null}],\"t\":true}, \"version\":\"\\u00e9 "
      "1\",\"size\":18446744073709551615,"
      "\"sha256\":\"x\",\"url\":\"https:\\/\\/h\",\"signature\":\"s\",\"other\":\"text\","
      "\"notes\":{\"fr\":\"a\",\"fr\":\"b\",\"emoji\":\"\\ud83d\\ude00\"}}\r\n");
  ASSERT_TRUE(l) << l.error();
  EXPECT_EQ(l->version, "\xC3\xA9 1");
  // This is 2^64 - 1; a detour through double would round it up to 2^64.
  EXPECT_EQ(l->size, 18446744073709551615ull);
  EXPECT_EQ(l->url, "https://h");
  EXPECT_EQ(l->notes.at("fr"), "b");
  // The two escapes are a surrogate pair: D83D and DE00 join into U+1F600, whose UTF-8 form is F0
  // 9F 98 80. Each half encoded alone would be invalid UTF-8.
  EXPECT_EQ(l->notes.at("emoji"), "\xF0\x9F\x98\x80");
  // A size of 0 and empty strings pass: read_latest checks that fields are present and of the
  // right type, not that their values make sense.
  auto no_notes = read_latest(R"({"version":"1","size":0,"sha256":"","url":"","signature":""})");
  ASSERT_TRUE(no_notes) << no_notes.error();
  EXPECT_TRUE(no_notes->notes.empty());
}

struct Refusal {
  const char* text;
  const char* error;
};

// How a number is written decides its kind before the u64 check: 1e3 is a floating point number
// although it is whole, and 18446744073709551616, one past the largest u64, becomes one too. A
// negative integer has the right kind, so it gives "invalid value" and not "invalid type".
TEST(ReadLatest, RefusalsNameTheFaultAndItsPosition) {
  const Refusal cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n", "EOF while parsing a value at line 2 column 0"},
      {"x", "expected value at line 1 column 1"},
      {R"("text")", "invalid type: string \"text\", expected struct Latest at line 1 column 6"},
      {"42", "invalid type: integer `42`, expected struct Latest at line 1 column 2"},
      {"null", "invalid type: null, expected struct Latest at line 1 column 4"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"version":"1","size":1,"sha256":"a","signature":"s"})", "missing field `url` at line 1 column 53"},
      {"{}", "missing field `version` at line 1 column 2"},
      {R"({"version":"1","size":1,"size":2})", "duplicate field `size` at line 1 column 30"},
      {R"({"version":null})", "invalid type: null, expected a string at line 1 column 15"},
      {R"({"version":7})", "invalid type: integer `7`, expected a string at line 1 column 12"},
      {R"({"version":{"a":1}})", "invalid type: map, expected a string at line 1 column 18"},
      {R"({"size":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 11"},
      {R"({"size":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 10"},
      {R"({"size":1e3})", "invalid type: floating point `1000.0`, expected u64 at line 1 column 11"},
      {R"({"size":"12"})", "invalid type: string \"12\", expected u64 at line 1 column 12"},
      {R"({"size":18446744073709551616})",
       "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 28"},
      {R"({"notes":null})", "invalid type: null, expected a map at line 1 column 13"},
      {R"({"notes":{"fr":1}})", "invalid type: integer `1`, expected a string at line 1 column 16"},
      {"{\"version\":\"1\",\n\"size\":01}", "invalid number at line 2 column 9"},
      {R"({"version":"1",})", "trailing comma at line 1 column 16"},
      {R"({"version":"1" "size":1})", "expected `,` or `}` at line 1 column 16"},
      {R"({"version" "1"})", "expected `:` at line 1 column 12"},
      {R"({version:1})", "key must be a string at line 1 column 2"},
      {R"({"version":"a)", "EOF while parsing a string at line 1 column 13"},
      {"{\"version\":\"a\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
      {R"({"version":"\q"})", "invalid escape at line 1 column 14"},
      {R"({"x":tru})", "expected ident at line 1 column 9"},
      {R"({"x":[1,2})", "expected `,` or `]` at line 1 column 10"},
      {R"(["1",1,"a","u"])", "invalid length 4, expected struct Latest with 6 elements at line 1 column 15"},
      {"[]", "invalid length 0, expected struct Latest with 6 elements at line 1 column 2"},
      {R"(["1",1,"a","u","s",{},7])", "trailing characters at line 1 column 23"},
      {R"(["1",1,"a","u","s",])", "trailing comma at line 1 column 20"},
      {R"(["1",1,"a","u")", "EOF while parsing a list at line 1 column 14"},
      {R"(["1",null,"a","u","s"])", "invalid type: null, expected u64 at line 1 column 9"},
      {R"({"version":"1","size":1,"sha256":"a","url":"u","signature":"s"} x)",
       "trailing characters at line 1 column 65"},
  };
  // An accepted text ends the test, since error() needs a result without a value; a wrong message
  // is recorded and the loop goes on.
  for (const auto& c : cases) {
    auto l = read_latest(c.text);
    ASSERT_FALSE(l) << c.text;
    EXPECT_EQ(l.error(), c.error) << c.text;
  }
}

TEST(ReadLatest, NestingIsCapped) {
  // The 200 brackets are balanced, so depth is the one fault. They sit under an unknown key, which
  // shows that skipped values count toward the limit too.
  std::string deep = R"({"x":)" + std::string(200, '[') + std::string(200, ']') + "}";
  auto l = read_latest(deep);
  ASSERT_FALSE(l);
  EXPECT_TRUE(l.error().starts_with("recursion limit exceeded at line 1 column ")) << l.error();
}

TEST(ParseVersion, ReadsThreeNumbers) {
  using V = std::array<std::uint64_t, 3>;
  EXPECT_EQ(parse_version("1.2.3"), (V{1, 2, 3}));
  EXPECT_EQ(parse_version(" 1.2.3\n"), (V{1, 2, 3}));
  // The literal is split because a hex escape takes as many hex digits as follow: joined, \x83 and
  // the 1 of the version would be read as one escape.
  EXPECT_EQ(parse_version("\xE2\x80\x83"
                          "1.2.3\xC2\xA0"),
            (V{1, 2, 3}));  // Unicode spaces around
  EXPECT_EQ(parse_version("+1.+2.+3"), (V{1, 2, 3}));
  EXPECT_EQ(parse_version("00.007.0"), (V{0, 7, 0}));
  EXPECT_EQ(parse_version("18446744073709551615.0.0"), (V{18446744073709551615ull, 0, 0}));
  // Spaces are trimmed at the ends but not inside, so "1. 2.3" fails. A suffix or a fourth part
  // makes the whole version unreadable, and a number past u64 is refused instead of wrapping to 0.
  for (const char* bad : {"1.2", "1.2.3.4", "1.2.3.", ".1.2.3", "1..3", "1.2.x", "1.-2.3", "1. 2.3", "v1.2.3",
                          "1.2.3-beta", "18446744073709551616.0.0", "++1.2.3", "+.1.2", "", "1.2.3 4"})
    EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(IsNewer, ComparesNumbersNotTexts) {
  // As text 0.19.9 sorts after 0.19.14, but as a number 9 is below 14. The expectations in this
  // test fit a CURRENT_VERSION of 0.19.14 and have to move with it.
  EXPECT_FALSE(is_newer("0.19.9", CURRENT_VERSION));
  EXPECT_TRUE(is_newer("0.20.0", CURRENT_VERSION));
  EXPECT_TRUE(is_newer("0.19.15", CURRENT_VERSION));
  EXPECT_TRUE(is_newer("1.0.0", CURRENT_VERSION));
  EXPECT_FALSE(is_newer("0.19.14", CURRENT_VERSION));
  EXPECT_FALSE(is_newer("0.019.014", CURRENT_VERSION));
  EXPECT_FALSE(is_newer("0.9.99", CURRENT_VERSION));
  EXPECT_FALSE(is_newer("1.2", CURRENT_VERSION));
  // A readable candidate beats a current version that cannot be read, however low its numbers;
  // when neither can be read the answer is false.
  EXPECT_TRUE(is_newer("0.0.1", "not a version"));
  EXPECT_FALSE(is_newer("x", "not a version"));
}

class FetchLatest : public ::testing::Test {
 protected:
  Settings settings() const { return {server.base_url(), "", testing::test_ca_pem()}; }
  ScriptedServer server;
};

TEST_F(FetchLatest, ReadsTheDescriptionWithTheAgentsUserAgent) {
  server.on("/zelk/latest.json", Reply::json(full_object));
  auto l = fetch_latest(settings());
  ASSERT_TRUE(l) << l.error();
  EXPECT_EQ(l->version, "0.20.0");
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  EXPECT_EQ(server.requests()[0].header("user-agent"), "Zelk/0.19.14");
}

TEST_F(FetchLatest, BodyCapIsExactly65536Bytes) {
  // A description padded with white space to the byte.
  std::string body = R"({"version":"1.0.0","size":1,"sha256":"a","url":"u","signature":"s"})";
  // The JSON takes 67 bytes, so 65469 spaces bring it to the limit. White space after the object
  // is allowed, which leaves the size alone to decide.
  body += std::string(65536 - body.size(), ' ');
  server.on("/zelk/latest.json", Reply::json(body));
  ASSERT_TRUE(fetch_latest(settings()));
  server.on("/zelk/latest.json", Reply::json(body + " "));
  auto over = fetch_latest(settings());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), http::body_limit_text(65536));
}

TEST_F(FetchLatest, FailuresCarryTheirOwnTexts) {
  server.on("/zelk/latest.json", Reply::status_only(404));
  EXPECT_EQ(fetch_latest(settings()).error(), "serveur de mises à jour injoignable : " + http::status_text(404));
  server.on("/zelk/latest.json", Reply::status_only(500));
  EXPECT_EQ(fetch_latest(settings()).error(), "serveur de mises à jour injoignable : " + http::status_text(500));

  server.on("/zelk/latest.json", Reply::json(R"({"version":"1"})"));
  EXPECT_EQ(fetch_latest(settings()).error(),
            "réponse du serveur illisible : missing field `size` at line 1 column 15");

  // The byte FF never occurs in UTF-8. This failure belongs to neither group above, so both
  // prefixes are ruled out and the text itself is left open.
  server.on("/zelk/latest.json", Reply::bytes("{\"version\":\"\xFF\"}"));
  auto not_utf8 = fetch_latest(settings());
  ASSERT_FALSE(not_utf8);
  EXPECT_FALSE(not_utf8.error().starts_with("réponse")) << not_utf8.error();
  EXPECT_FALSE(not_utf8.error().starts_with("serveur")) << not_utf8.error();
}

TEST_F(FetchLatest, RedirectsStayOnHttpsAndWithinTen) {
  ScriptedServer plain(ScriptedServer::Scheme::http);
  plain.on("/zelk/latest.json", Reply::json(full_object));
  server.on("/zelk/latest.json", Reply::redirect(plain.url("/zelk/latest.json")));
  EXPECT_EQ(fetch_latest(settings()).error(),
            "serveur de mises à jour injoignable : " + http::https_only_text(plain.url("/zelk/latest.json")));
  // The redirect is refused before the plain server is contacted, so its valid description plays
  // no part in the error.
  EXPECT_EQ(plain.request_count(), 0u);

  // Ten hops are followed, the eleventh is one too many.
  for (int i = 0; i < 11; ++i)
    server.on("/hop" + std::to_string(i), Reply::redirect(server.url("/hop" + std::to_string(i + 1))));
  server.on("/hop10", Reply::json(full_object));
  server.on("/zelk/latest.json", Reply::redirect(server.url("/hop1")));
  EXPECT_TRUE(fetch_latest(settings()));
  // Entering at hop0 makes 1 + 10 = 11 redirects, where entering at hop1 made 1 + 9 = 10. In both
  // cases hop10 holds a description, so the count alone decides.
  server.on("/zelk/latest.json", Reply::redirect(server.url("/hop0")));
  EXPECT_EQ(fetch_latest(settings()).error(),
            "serveur de mises à jour injoignable : " + http::too_many_redirects_text());
}

TEST_F(FetchLatest, ASilentServerIsToldAsSuch) {
  Settings s = settings();
  s.silence_limit = std::chrono::milliseconds(300);
  const std::string told = "le serveur de mises à jour ne répond plus : " + http::silence_text(s.silence_limit);
  server.on("/zelk/latest.json", Reply::stalled(Reply::Stall::before_headers));
  EXPECT_EQ(fetch_latest(s).error(), told);
  // Half a description, then nothing more.
  Reply half = Reply::json(std::string(full_object).substr(0, 20));
  // Announcing the full length keeps the client waiting after 20 characters. With a length of 20
  // the body would be complete and fail as unreadable JSON instead of as silence.
  half.announced_length = std::string(full_object).size();
  half.stall = Reply::Stall::after_body;
  server.on("/zelk/latest.json", half);
  EXPECT_EQ(fetch_latest(s).error(), told);
}

TEST_F(FetchLatest, UnreachableServer) {
  Settings s{"https://127.0.0.1:" + std::to_string(testing::closed_port()), "", testing::test_ca_pem()};
  auto l = fetch_latest(s);
  ASSERT_FALSE(l);
  EXPECT_TRUE(l.error().starts_with("serveur de mises à jour injoignable : ")) << l.error();
}

}  // namespace
}  // namespace zelk::update
