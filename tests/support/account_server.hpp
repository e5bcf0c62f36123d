#pragma once
// A loopback account server for the account tests: it plays the sign-in pages
// ("/autoriser" sends the browser back to the loopback port with a code bound to
// the challenge; "jeton" gives a token only for the matching verifier), checks the
// bearer token on every other "/api/" path, answers with what the test scripted,
// and records every request.
//
//   AccountServer server;                              // plain HTTP; Scheme::https with the test CA
//   server.script("POST", "/api/presence", Reply::json(R"({"requests":2})"));
//   server.requests_to("/api/presence");
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/https_server.hpp"

namespace zelk::testing {

class AccountServer {
 public:
  explicit AccountServer(ScriptedServer::Scheme scheme = ScriptedServer::Scheme::http);
  ~AccountServer();

  std::string base() const { return server_.base_url(); }
  ScriptedServer& raw() { return server_; }

  // The reply to METHOD PATH from now on (before the token check); replaces an
  // earlier script of the same pair.
  void script(std::string method, std::string path, Reply reply);
  void script(std::string method, std::string path, Handler handler);
  void clear_script(const std::string& method, const std::string& path);

  // The token that "jeton" gives (43 URL-safe characters), and the one the API
  // paths accept.
  static std::string token();

  std::vector<Received> requests() const { return server_.requests(); }
  std::size_t request_count() const { return server_.request_count(); }
  std::vector<Received> requests_to(std::string_view path) const;
  // Every "jeton" request whose verifier matched its code's challenge.
  std::size_t good_exchanges() const;

 private:
  Reply answer(const Received& r);

  ScriptedServer server_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Handler>> scripts_;    // "METHOD PATH"
  std::vector<std::pair<std::string, std::string>> codes_;  // code -> challenge
  std::size_t good_exchanges_ = 0;
  unsigned next_code_ = 0;
};

// Unpadded URL-safe Base64 of SHA-256, as the sign-in's challenge.
std::string s256_challenge(std::string_view verifier);

// Stands in for the user's browser: follows an address and its redirects (to the
// loopback listener and on to "/connecte") on a thread of its own, as a browser
// does after the program asked for it; the threads are joined when it goes.
class FollowingBrowser {
 public:
  explicit FollowingBrowser(std::string extra_ca_pem = {}) : ca_(std::move(extra_ca_pem)) {}
  ~FollowingBrowser();
  void open(const std::string& address);
  std::vector<std::string> opened() const;
  // The last address reached with the status of its answer ("303 → …" never shows:
  // redirects are followed).
  std::vector<std::string> landed() const;
  void join();

 private:
  std::string ca_;
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::string> landed_;
  std::vector<std::thread> threads_;
};

}  // namespace zelk::testing
