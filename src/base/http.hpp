#pragma once
// One HTTP(S) client for every server the program talks to (Steam, the account
// server, the update server). Redirects are followed here, not by libcurl, so that
// the scheme check, the redirect count and the error texts are ours.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct ClientOptions {
  std::string user_agent;
  // One deadline for a whole call: resolution, connection, TLS, every redirect hop
  // and the last byte of the body.
  std::chrono::milliseconds deadline{20000};
  // A call also ends when no byte has come from the server for this long, so a
  // server that stops answering is told well before the deadline. Zero: only the
  // deadline counts.
  std::chrono::milliseconds silence_limit{0};
  unsigned max_redirects = 10;
  bool https_only = true;
  // Off: a 3xx answer is handed back as the answer, its body read like any other.
  bool follow_redirects = true;
  // Tests only: one more certificate authority (PEM) trusted beside the system
  // store, for a loopback server whose authority the test made.
  std::string extra_ca_pem;
};

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;  // sent as given; an "Authorization" header is dropped when a redirect leaves the host
  std::optional<std::string> body;
  std::size_t body_limit = 8u << 20;
  // A final status from 400 to 599 fails the call ("http status: N") without
  // reading the body; clients that read error bodies turn this off.
  bool fail_on_error_status = true;
  // Reading ends quietly once body_limit bytes have come, instead of failing: the
  // caller sees at most body_limit bytes and tells a longer body by its length.
  bool stop_at_limit = false;
  // Room made for the body before its first byte is stored, so that it does not
  // grow while it arrives; when it cannot be had the call fails with
  // reserve_failed_text().
  std::size_t body_reserve = 0;
};

struct Response {
  long status = 0;
  Headers headers;  // of the final response; names in lower case
  std::string body;
  std::string url;  // the final URL after redirects

  // The first value of a header, name compared without ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

struct Error {
  enum class Stage {
    request,  // no final response: resolution, connection, TLS, redirects, status
    body,     // the final response came, its body did not (limit, broken off, deadline)
  };
  Stage stage = Stage::request;
  std::string text;
  bool silent = false;  // the server sent nothing for the client's silence limit
};

// Texts of the failures that callers (and tests) match exactly.
std::string timeout_text();                                 // "timeout: global"
std::string silence_text(std::chrono::milliseconds limit);  // "timeout: no data received for 30 s"
std::string too_many_redirects_text();                      // "too many redirects"
std::string https_only_text(std::string_view url);          // "configured for https only: URL"
std::string status_text(long status);                       // "http status: N"
std::string body_limit_text(std::size_t limit);             // "the response body is larger than request limit: N"
std::string reserve_failed_text();                          // "Le téléchargement ne tient pas en mémoire."

// A client keeps its connections for reuse across calls; calls on several threads
// may share one client.
class Client {
 public:
  explicit Client(ClientOptions options);
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;

  std::expected<Response, Error> send(const Request& request) const;
  std::expected<Response, Error> get(std::string url, std::size_t body_limit = 8u << 20) const;

  const ClientOptions& options() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Percent-encodes UTF-8 bytes: letters, digits and - . _ ~ ! * ( ) stay, every
// other byte becomes %XX (upper-case hex), a space %20.
std::string percent_encode(std::string_view bytes);

// The URL followed by "?k=v&k=v", keys and values percent-encoded.
std::string with_query(std::string_view url, const std::vector<std::pair<std::string, std::string>>& pairs);

// A header pair "Authorization: Bearer TOKEN".
std::pair<std::string, std::string> bearer(std::string_view token);

}  // namespace zelk::http
