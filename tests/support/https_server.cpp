/*
 * Answers HTTP/1.1 requests on a loopback port, over TLS or plain TCP, with replies scripted by a
 * test. The ScriptedServer constructor binds and listens, then starts an acceptor thread, and
 * accept_loop hands connections to worker threads. There serve() parses a request, records it,
 * looks up a handler by path and writes the Reply it returns. Impl::mu guards the routes, records
 * and connection bookkeeping that these threads share with the test. stop() shuts the sockets down
 * and wakes stalled workers before it joins the threads, and the destructor calls it. The TLS
 * contexts come from identity(), built once per process.
 */
#include "support/https_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <thread>

namespace zelk::testing {

namespace {

// Prints the message and the queued OpenSSL errors, then aborts. It may run on any thread, so a
// setup failure ends the whole test process instead of raising an exception.
[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "https_server: %s\n", what);
  ERR_print_errors_fp(stderr);
  std::abort();
}

// Builds the extension from OpenSSL's configuration syntax. The context tells it which
// certificates to take key identifiers from, so the public key must be set on cert before this
// runs. X509_add_ext stores a copy, which is why ext is freed here.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) die("extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate self-signed: its own name becomes the issuer name and its
// own key signs it. The caller owns the result. Serials must differ between certificates of one
// issuer; identity() uses 1, 2 and 3.
X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial, bool ca,
                const char* names = "IP:127.0.0.1,DNS:localhost") {
  X509* cert = X509_new();
  // X.509 numbers versions from zero, so 2 means version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago until three days ahead, so a small clock difference does not make it
  // look not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  add_ext(cert, signer, NID_subject_key_identifier, "hash");
  if (ca) {
    add_ext(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // Copies the issuer's subject key identifier, so the issuer must already carry one; the CA
    // gets its own from the "hash" extension above.
    add_ext(cert, signer, NID_authority_key_identifier, "keyid:always");
    add_ext(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert, signer, NID_key_usage, "critical,digitalSignature");
    add_ext(cert, signer, NID_ext_key_usage, "serverAuth");
    add_ext(cert, signer, NID_subject_alt_name, names);
  }
  // Signing comes last because the signature covers the names, dates, key and extensions; a later
  // change would invalidate it.
  if (!X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256())) die("sign");
  return cert;
}

// The authority and the one server identity it signs, made once per process.
struct Identity {
  std::string ca_pem;
  SSL_CTX* ctx = nullptr;
  SSL_CTX* other_name_ctx = nullptr;  // a certificate of the same authority for another host only
};

// The context takes its own references to the certificate and key, so the caller still frees its
// own.
SSL_CTX* server_context(X509* server, EVP_PKEY* server_key, X509* ca) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx || SSL_CTX_use_certificate(ctx, server) != 1 || SSL_CTX_use_PrivateKey(ctx, server_key) != 1) die("context");
  // SSL_CTX_add_extra_chain_cert takes ownership of what it is given, hence the duplicate; passing
  // ca itself would lead to a double free in identity().
  SSL_CTX_add_extra_chain_cert(ctx, X509_dup(ca));
  return ctx;
}

// The static initializer runs once even when several threads arrive together. The object is never
// deleted, so its contexts remain valid until the process ends.
const Identity& identity() {
  static const Identity* id = [] {
    auto* out = new Identity;
    EVP_PKEY* ca_key = EVP_EC_gen("P-256");
    EVP_PKEY* server_key = EVP_EC_gen("P-256");
    if (!ca_key || !server_key) die("key");
    X509* ca = make_cert(ca_key, "Zelk test authority", nullptr, nullptr, 1, true);
    X509* server = make_cert(server_key, "127.0.0.1", ca, ca_key, 2, false);
    // Shares the server key and authority with the certificate above; only the names differ, so a
    // refusal can come from the host name check alone.
    X509* other = make_cert(server_key, "other.example", ca, ca_key, 3, false, "DNS:other.example");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, ca);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own memory, so the PEM text must be copied before BIO_free.
    out->ca_pem.assign(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    out->ctx = server_context(server, server_key, ca);
    out->other_name_ctx = server_context(other, server_key, ca);
    X509_free(other);
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(server_key);
    EVP_PKEY_free(ca_key);
    return out;
  }();
  return *id;
}

// Text for the status line only. A status without a case still gets a well-formed line, for
// example "HTTP/1.1 418 Status".
const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Changes ASCII letters only, independent of the locale, which is enough for header names and the
// "close" token.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Owns one accepted socket and, for TLS, its SSL object; a null ssl means plain HTTP. Destroying
// it closes the connection.
class Conn {
 public:
  Conn(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Conn() {
    // SSL_set_fd leaves the descriptor's ownership with the caller, so SSL_free does not close it
    // and the close below is still needed.
    if (ssl_) SSL_free(ssl_);
    ::close(fd_);
  }
  // Bytes read, 0 at the end or on an error.
  std::size_t read_some(char* buf, std::size_t n) {
    if (ssl_) {
      int r = SSL_read(ssl_, buf, static_cast<int>(n));
      return r > 0 ? static_cast<std::size_t>(r) : 0;
    }
    for (;;) {
      ssize_t r = ::recv(fd_, buf, n, 0);
      if (r < 0 && errno == EINTR) continue;
      return r > 0 ? static_cast<std::size_t>(r) : 0;
    }
  }
  // Loops because one send may take only part of the data. Returns false once the peer is gone or
  // the write fails, by which time some bytes may already have been sent.
  bool write_all(std::string_view data) {
    while (!data.empty()) {
      // At most 65536 bytes per call, which also keeps the size within the int that SSL_write
      // takes.
      std::size_t chunk = std::min<std::size_t>(data.size(), 1 << 16);
      if (ssl_) {
        int r = SSL_write(ssl_, data.data(), static_cast<int>(chunk));
        if (r <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(r));
      } else {
        ssize_t r = ::send(fd_, data.data(), chunk, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(r));
      }
    }
    return true;
  }
  // Sends the TLS close alert without waiting for the peer's, so the client sees an orderly end of
  // the stream. Does nothing for plain HTTP.
  void close_notify() {
    if (ssl_) SSL_shutdown(ssl_);
  }

 private:
  int fd_;
  SSL* ssl_;
};

}  // namespace

const std::string& test_ca_pem() { return identity().ca_pem; }

// Finds the name in any letter case, because serve() stores the names in lower case. With repeated
// headers the first one wins.
std::string Received::header(std::string_view name) const {
  const std::string want = lower(std::string(name));
  for (const auto& [k, v] : headers)
    if (k == want) return v;
  return {};
}

Reply Reply::json(std::string body, int status) {
  Reply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

Reply Reply::bytes(std::string body, std::string content_type, int status) {
  Reply r;
  r.status = status;
  r.headers = {{"Content-Type", std::move(content_type)}};
  r.body = std::move(body);
  return r;
}

Reply Reply::redirect(std::string location, int status) {
  Reply r;
  r.status = status;
  r.headers = {{"Location", std::move(location)}};
  return r;
}

Reply Reply::status_only(int status) {
  Reply r;
  r.status = status;
  return r;
}

// The small JSON body gives after_headers a length to announce (2) and after_body something to
// send before the silence.
Reply Reply::stalled(Stall where) {
  Reply r;
  r.stall = where;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = "{}";
  return r;
}

// tls, other_name and listen_fd are set before the acceptor thread starts. The state declared
// after mu, apart from cv, is read and changed under mu.
struct ScriptedServer::Impl {
  bool tls = true;
  bool other_name = false;
  int listen_fd = -1;
  std::thread acceptor;
  mutable std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  std::map<std::string, Handler> routes;
  Handler fallback;
  std::vector<Received> received;
  std::size_t connections = 0;
  std::set<int> open_fds;
  std::vector<std::thread> workers;

  // Returns a copy so that the lock is released before the handler runs. A handler may therefore
  // call on() or requests() on the same server without deadlock.
  Handler handler_for(const std::string& path) {
    std::lock_guard lock(mu);
    if (auto it = routes.find(path); it != routes.end()) return it->second;
    if (fallback) return fallback;
    return [](const Received&) { return Reply::bytes("not found", "text/plain", 404); };
  }

  // Parks a stalled worker until stop(). The predicate makes it return at once if stopping was set
  // before the wait began.
  void wait_for_stop() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return stopping; });
  }

  // Runs on a worker thread for the whole life of one connection, serving requests one after
  // another. Each way out calls forget(fd) while the Conn still holds the descriptor open.
  void serve(int fd) {
    SSL* ssl = nullptr;
    if (tls) {
      ssl = SSL_new(other_name ? identity().other_name_ctx : identity().ctx);
      SSL_set_fd(ssl, fd);
      // A client that rejects the certificate ends up here. The temporary Conn frees the SSL
      // object and closes the socket.
      if (SSL_accept(ssl) != 1) {
        Conn dead(fd, ssl);
        forget(fd);
        return;
      }
    }
    Conn conn(fd, ssl);
    // Outlives one request: bytes read beyond the current one stay here and begin the next.
    std::string buffer;
    char chunk[16384];
    for (;;) {
      std::size_t head_end;
      while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
        // Stops reading once more than 1 MiB has arrived without a blank line; head_end is then
        // still npos and the connection is dropped.
        if (buffer.size() > (1u << 20)) break;
        std::size_t n = conn.read_some(chunk, sizeof chunk);
        if (n == 0) {
          forget(fd);
          return;
        }
        buffer.append(chunk, n);
      }
      if (head_end == std::string::npos) break;
      Received req;
      std::string head = buffer.substr(0, head_end);
      buffer.erase(0, head_end + 4);
      std::size_t line_end = head.find("\r\n");
      std::string request_line = head.substr(0, line_end);
      // For "GET /api/x?k=v HTTP/1.1" the spaces are at 3 and 14, so the target is the 10
      // characters from 4, split into path "/api/x" and query "k=v".
      std::size_t sp1 = request_line.find(' ');
      std::size_t sp2 = request_line.find(' ', sp1 + 1);
      req.method = request_line.substr(0, sp1);
      std::string target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
      if (auto q = target.find('?'); q != std::string::npos) {
        req.path = target.substr(0, q);
        req.query = target.substr(q + 1);
      } else {
        req.path = target;
      }
      // Without header lines line_end is npos, and adding 2 would wrap round to 1; starting at the
      // end skips the loop instead.
      std::size_t at = line_end == std::string::npos ? head.size() : line_end + 2;
      while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        // The last header line has no CRLF of its own, since head was cut just before the blank
        // line.
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(at, end - at);
        if (auto colon = line.find(':'); colon != std::string::npos) {
          std::string value = line.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.erase(0, 1);
          req.headers.emplace_back(lower(line.substr(0, colon)), value);
        }
        at = end + 2;
      }
      std::size_t length = 0;
      // Without Content-Length the length stays 0 and the body is empty.
      if (auto cl = req.header("content-length"); !cl.empty()) length = std::strtoull(cl.c_str(), nullptr, 10);
      while (buffer.size() < length) {
        std::size_t n = conn.read_some(chunk, sizeof chunk);
        if (n == 0) {
          forget(fd);
          return;
        }
        buffer.append(chunk, n);
      }
      req.body = buffer.substr(0, length);
      buffer.erase(0, length);
      {
        // Recorded before the reply is written, so a client that has its answer will find the
        // request in requests().
        std::lock_guard lock(mu);
        received.push_back(req);
      }
      Reply reply = handler_for(req.path)(req);
      if (reply.stall == Reply::Stall::before_headers) {
        wait_for_stop();
        break;
      }
      std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
      for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
      const std::size_t announced = reply.announced_length.value_or(reply.body.size());
      out += "Content-Length: " + std::to_string(announced) + "\r\n\r\n";
      if (reply.stall == Reply::Stall::after_headers) {
        conn.write_all(out);
        wait_for_stop();
        break;
      }
      // A HEAD reply keeps the Content-Length of the body it leaves out.
      if (req.method != "HEAD") out += reply.body;
      if (!conn.write_all(out)) break;
      if (reply.stall == Reply::Stall::after_body) {
        wait_for_stop();
        break;
      }
      // With an announced length the byte count may not match the body. If 10 are announced and 4
      // sent, the client waits for 6 more, and only closing the connection ends that wait.
      if (reply.announced_length || lower(req.header("connection")) == "close") {
        conn.close_notify();
        break;
      }
    }
    forget(fd);
  }

  // Must run before the descriptor is closed. The system may reuse the number at once, and stop()
  // would then shut down an unrelated socket.
  void forget(int fd) {
    std::lock_guard lock(mu);
    open_fds.erase(fd);
  }

  // Ends when accept4 fails for a reason other than an interruption or an aborted connection,
  // which is how the shutdown in stop() gets it to return.
  void accept_loop() {
    for (;;) {
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      std::lock_guard lock(mu);
      // A connection accepted after stop() has gone through open_fds would miss its shutdown, and
      // its worker could block the join, so it is closed here.
      if (stopping) {
        ::close(fd);
        return;
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ++connections;
      open_fds.insert(fd);
      workers.emplace_back([this, fd] { serve(fd); });
    }
  }
};

ScriptedServer::ScriptedServer(Scheme scheme) : impl_(std::make_unique<Impl>()), scheme_(scheme) {
  // Applies to the whole process. SSL_write cannot pass MSG_NOSIGNAL, so a client that hangs up
  // would otherwise kill the test.
  std::signal(SIGPIPE, SIG_IGN);
  impl_->tls = scheme != Scheme::http;
  impl_->other_name = scheme == Scheme::https_for_another_name;
  // Creates the keys and certificates here, not during the first handshake, where the delay could
  // upset a client's timeout.
  if (impl_->tls) identity();
  impl_->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl_->listen_fd < 0) die("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back below.
  addr.sin_port = 0;
  if (::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) die("bind");
  if (::listen(impl_->listen_fd, 64) != 0) die("listen");
  socklen_t len = sizeof addr;
  ::getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, when the socket is already listening; a client that connects before the thread
  // runs waits in the backlog.
  impl_->acceptor = std::thread([this] { impl_->accept_loop(); });
}

ScriptedServer::~ScriptedServer() { stop(); }

// A second call returns at once because listen_fd is -1 by then, so a test may call it before the
// destructor does.
void ScriptedServer::stop() {
  if (!impl_ || impl_->listen_fd < 0) return;
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
    // shutdown wakes workers blocked in a read or write but leaves closing to their Conn.
    for (int fd : impl_->open_fds) ::shutdown(fd, SHUT_RDWR);
  }
  impl_->cv.notify_all();
  ::shutdown(impl_->listen_fd, SHUT_RDWR);
  if (impl_->acceptor.joinable()) impl_->acceptor.join();
  {
    // With the acceptor joined no worker can be added. The list is moved out so the joins run
    // without mu, which the workers need in forget().
    std::lock_guard lock(impl_->mu);
    workers.swap(impl_->workers);
  }
  for (auto& t : workers) t.join();
  ::close(impl_->listen_fd);
  impl_->listen_fd = -1;
}

void ScriptedServer::on(std::string path, Reply reply) {
  on(std::move(path), Handler([reply](const Received&) { return reply; }));
}

// Registering a path again replaces its handler, also while the server is running.
void ScriptedServer::on(std::string path, Handler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->routes[std::move(path)] = std::move(handler);
}

void ScriptedServer::otherwise(Handler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->fallback = std::move(handler);
}

std::string ScriptedServer::base_url() const {
  return std::string(scheme_ == Scheme::http ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_);
}

std::string ScriptedServer::url(std::string_view path) const { return base_url() + std::string(path); }

std::vector<Received> ScriptedServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->received;
}

std::size_t ScriptedServer::request_count() const {
  std::lock_guard lock(impl_->mu);
  return impl_->received.size();
}

// Counts accepted connections, including those whose handshake fails. Several requests on one
// kept-open connection count once here but separately in request_count().
std::size_t ScriptedServer::connection_count() const {
  std::lock_guard lock(impl_->mu);
  return impl_->connections;
}

// The socket is bound but never listens, so a connection attempt to the returned port is refused.
std::uint16_t closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace zelk::testing
