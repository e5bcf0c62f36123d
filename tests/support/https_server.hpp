#pragma once
// A scripted HTTP(S) server on 127.0.0.1 for client tests. Its certificate is signed
// by a certificate authority made once per test process; clients trust it through
// http::ClientOptions::extra_ca_pem = test_ca_pem().
//
//   ScriptedServer server;                       // HTTPS; ScriptedServer(Scheme::http) for plain HTTP
//   server.on("/api/x", Reply::json(R"({"a":1})"));
//   server.on("/old", Reply::redirect(server.url("/api/x")));
//   client.get(server.url("/api/x?k=v"));
//   server.requests()[0].query == "k=v";
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::testing {

// PEM of the test authority that signs every ScriptedServer certificate.
const std::string& test_ca_pem();

struct Received {
  std::string method;
  std::string path;   // the target before '?'
  std::string query;  // after '?', as sent (still percent-encoded); empty when none
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  std::string header(std::string_view name) const;  // "" when absent
};

struct Reply {
  enum class Stall {
    none,
    before_headers,  // accept the request, answer nothing
    after_headers,   // send the status line and headers (with the announced length), then no body
    after_body,      // send everything of the reply, then hold the connection open and silent
  };
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  Stall stall = Stall::none;
  // When set, sent as Content-Length instead of the body's size (a body cut short).
  std::optional<std::size_t> announced_length;

  static Reply json(std::string body, int status = 200);
  static Reply bytes(std::string body, std::string content_type = "application/octet-stream", int status = 200);
  static Reply redirect(std::string location, int status = 302);
  static Reply status_only(int status);
  static Reply stalled(Stall where);
};

using Handler = std::function<Reply(const Received&)>;

class ScriptedServer {
 public:
  // https_for_another_name: a certificate of the trusted test authority that names
  // only "other.example", so a client that checks host names refuses it.
  enum class Scheme { https, http, https_for_another_name };
  explicit ScriptedServer(Scheme scheme = Scheme::https);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // Routes by exact path (query ignored). Unknown paths answer 404 "not found".
  void on(std::string path, Reply reply);
  void on(std::string path, Handler handler);
  // Every path that has no route of its own.
  void otherwise(Handler handler);

  std::uint16_t port() const { return port_; }
  std::string base_url() const;                  // "https://127.0.0.1:PORT"
  std::string url(std::string_view path) const;  // base_url() + path

  std::vector<Received> requests() const;
  std::size_t request_count() const;
  std::size_t connection_count() const;

  // Ends every stalled answer and open connection at once.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  Scheme scheme_;
};

// A loopback port on which nothing listens (bound, then released).
std::uint16_t closed_port();

}  // namespace zelk::testing
