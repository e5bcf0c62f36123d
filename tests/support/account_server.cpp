/*
 * Answers an account request in a fixed order: first a script for its method and path, then the
 * built-in pages, then the bearer check for the rest of "/api/". The redirect stores its code
 * beside the challenge, and the exchange later hashes the verifier to compare the two. Scripts,
 * pending codes and counters sit behind one mutex. The browser half gives each address a thread,
 * which notes its result under the browser's own mutex and must be joined before the object goes.
 */
#include "support/account_server.hpp"

#include <openssl/sha.h>

#include "base/http.hpp"
#include "base/json.hpp"

namespace zelk::testing {
namespace {

// Bits collect in buffer and leave six at a time from the top. The byte 0xFF gives 63 ('_'), then
// its last two bits, padded with zeros to 110000, give 48 ('w'). A 32-byte digest becomes 43
// characters.
std::string b64url(const unsigned char* data, std::size_t size) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    buffer = (buffer << 8) | data[i];
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += alphabet[(buffer >> bits) & 63];
    }
  }
  if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 63];
  return out;
}

// Compares whole names, so "port" does not match "port2=1". The value comes back without
// percent-decoding, and a missing key looks the same as an empty value.
std::string query_part(const std::string& query, const std::string& key) {
  std::size_t at = 0;
  while (at <= query.size()) {
    auto amp = query.find('&', at);
    std::string piece = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    if (piece.starts_with(key + "=")) return piece.substr(key.size() + 1);
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return {};
}

}  // namespace

std::string s256_challenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return b64url(digest, sizeof digest);
}

std::string AccountServer::token() { return "Tk0123456789abcdefghijklmnopqrstuvwxyz-_ABC"; }

AccountServer::AccountServer(ScriptedServer::Scheme scheme) : server_(scheme) {
  server_.otherwise([this](const Received& r) { return answer(r); });
}

// The server stops first because its handler uses the mutex, scripts and codes, which are declared
// after server_ and so are destroyed before it.
AccountServer::~AccountServer() { server_.stop(); }

void AccountServer::script(std::string method, std::string path, Reply reply) {
  script(std::move(method), std::move(path), Handler([reply](const Received&) { return reply; }));
}

void AccountServer::script(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  const std::string key = method + " " + path;
  std::erase_if(scripts_, [&](const auto& s) { return s.first == key; });
  scripts_.emplace_back(key, std::move(handler));
}

void AccountServer::clear_script(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  std::erase_if(scripts_, [&](const auto& s) { return s.first == method + " " + path; });
}

std::vector<Received> AccountServer::requests_to(std::string_view path) const {
  std::vector<Received> out;
  for (auto& r : server_.requests())
    if (r.path == path) out.push_back(r);
  return out;
}

std::size_t AccountServer::good_exchanges() const {
  std::lock_guard lock(mutex_);
  return good_exchanges_;
}

Reply AccountServer::answer(const Received& r) {
  Handler scripted;
  {
    // The handler is copied under the lock and run after its release, so a scripted handler may
    // itself call script() or good_exchanges() without deadlock.
    std::lock_guard lock(mutex_);
    for (auto& [key, h] : scripts_)
      if (key == r.method + " " + r.path) scripted = h;
  }
  if (scripted) return scripted(r);

  if (r.path == "/autoriser") {
    const std::string challenge = query_part(r.query, "challenge");
    const std::string state = query_part(r.query, "state");
    const std::string port = query_part(r.query, "port");
    std::string code;
    {
      std::lock_guard lock(mutex_);
      code = "code" + std::to_string(++next_code_);
      // Pads to 43 characters: the first code is "code1" and 38 times 'x'. The counter keeps codes
      // distinct.
      code += std::string(43 - code.size(), 'x');
      codes_.emplace_back(code, challenge);
    }
    return Reply::redirect("http://127.0.0.1:" + port + "/?state=" + state + "&code=" + code, 302);
  }
  if (r.path == "/connecte" || r.path == "/compte") return Reply::bytes("<p>ok</p>", "text/html");
  if (r.path == "/api/jeton") {
    auto body = parse_json(r.body);
    if (!body || !body->is_object() || !body->contains("code") || !body->contains("verifier"))
      return Reply::json(R"({"error":"bad_request"})", 400);
    // A value that is not a string becomes empty, so a numeric code matches no stored one and ends
    // in "bad_code", not "bad_request".
    const std::string code = (*body)["code"].is_string() ? (*body)["code"].get<std::string>() : "";
    const std::string verifier = (*body)["verifier"].is_string() ? (*body)["verifier"].get<std::string>() : "";
    std::lock_guard lock(mutex_);
    for (auto it = codes_.begin(); it != codes_.end(); ++it) {
      if (it->first != code) continue;
      const bool good = s256_challenge(verifier) == it->second;
      // Erased before the result is acted on, so a wrong verifier uses up the code too. The erased
      // iterator is not touched again, as both ways out leave the loop.
      codes_.erase(it);  // one use only
      if (!good) break;
      ++good_exchanges_;
      return Reply::json(R"({"token":")" + token() + R"("})");
    }
    return Reply::json(R"({"error":"bad_code"})", 400);
  }
  if (!r.path.starts_with("/api/")) return Reply::json(R"({"error":"not_found"})", 404);
  if (r.header("authorization") != "Bearer " + token()) return Reply::json(R"({"error":"signed_out"})", 401);
  if (r.path == "/api/moi") return Reply::json(R"({"pseudo":"Lune","share":0,"show_playing":false})");
  if (r.path == "/api/amis") return Reply::json(R"({"friends":[{"pseudo":"Nox"}],"requests":[],"sent":[]})");
  if (r.path == "/api/presence") return Reply::json(R"({"requests":0,"share":0,"show_playing":false})");
  return Reply::json(R"({"ok":true})");
}

FollowingBrowser::~FollowingBrowser() { join(); }

void FollowingBrowser::open(const std::string& address) {
  std::lock_guard lock(mutex_);
  opened_.push_back(address);
  // The address is captured by value because the caller's string may be gone before the thread
  // reads it.
  threads_.emplace_back([this, address] {
    http::ClientOptions options;
    options.user_agent = "FollowingBrowser";
    options.https_only = false;
    options.deadline = std::chrono::milliseconds(20000);
    options.extra_ca_pem = ca_;
    http::Client client(options);
    http::Request request;
    request.url = address;
    request.fail_on_error_status = false;
    auto response = client.send(request);
    // Locked only after the request has finished, so open() and the getters are not held up by the
    // network. Results therefore stand in order of completion, which can differ from opened_.
    std::lock_guard inner(mutex_);
    landed_.push_back(response ? std::to_string(response->status) + " " + response->url
                               : "error " + response.error().text);
  });
}

std::vector<std::string> FollowingBrowser::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<std::string> FollowingBrowser::landed() const {
  std::lock_guard lock(mutex_);
  return landed_;
}

void FollowingBrowser::join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Taking the threads out lets the joins run without the lock. Each thread needs that mutex to
    // store its result, so joining while holding it would deadlock.
    threads.swap(threads_);
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

}  // namespace zelk::testing
