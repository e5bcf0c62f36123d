/*
 * Sends HTTP requests through libcurl and follows redirects in a loop of its own. Client::send
 * makes one easy handle and one Transfer for each hop; on_header, on_body and on_progress record
 * what they see in that Transfer and stop the hop through their return value. Such a stop reaches
 * send as a plain libcurl error, so send reads the Transfer's flags before the result code. The
 * deadline is fixed once, and each hop gets what is left of it. Connections, DNS results and TLS
 * sessions sit in a share handle owned by Client::State.
 */
#include "base/http.hpp"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>

#include "base/text.hpp"

namespace zelk::http {

namespace {

// The Client constructor runs this before its first libcurl call. With call_once, clients built at
// the same time on several threads initialise libcurl one time, and the others wait until that is
// done.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_redirect_status(long status) {
  // 300 and 304 are left out, so send hands them back as ordinary answers.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Scheme of a URL in lower case ("" when it has none).
std::string scheme_of(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string s(url.substr(0, colon));
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
          c == '.'))
      return {};
  return text::ascii_lower(s);
}

// The absolute form of `location` against `base`, or nothing when it does not parse.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<std::string> out;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* full = nullptr;
    if (curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK && full) {
      out = full;
      curl_free(full);
    }
  }
  curl_url_cleanup(u);
  return out;
}

// scheme://host:port, for telling whether a redirect leaves the origin.
std::string origin_of(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return url;
  std::string out = url;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(u, CURLUPART_HOST, &host, 0);
    curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    out = std::string(scheme ? scheme : "") + "://" + (host ? host : "") + ":" + (port ? port : "");
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return out;
}

// State of one hop, written by the callbacks during curl_easy_perform and read by send afterwards.
// Each hop gets a fresh one, so the headers and flags of a redirect do not leak into the next
// answer.
struct Transfer {
  // Borrowed: points at the working copy in send, which outlives the hop.
  const Request* request = nullptr;
  bool follow_redirects = true;
  long status = 0;
  bool headers_done = false;  // the header block of a final (non-1xx) response ended
  // This flag and the next four tell why a callback stopped the transfer; libcurl itself would
  // report just a write error.
  bool redirect = false;
  bool error_status = false;
  bool over_limit = false;
  bool stopped_at_limit = false;
  bool reserve_failed = false;
  bool reserved = false;
  Headers headers;
  std::string body;
  // The server's silence: how long it may last, since when it lasts, and the
  // progress counts last seen.
  std::chrono::milliseconds silence_limit{0};
  std::chrono::steady_clock::time_point last_data = std::chrono::steady_clock::now();
  curl_off_t seen_down = 0;
  curl_off_t seen_up = 0;
  bool silent = false;
};

// libcurl calls this with one complete header line at a time, not null-terminated. Returning
// anything but the line's size aborts the transfer, which is how a hop ends as soon as its headers
// have decided it.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->last_data = std::chrono::steady_clock::now();
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new response starts (after a 1xx, or the first one).
    t->headers.clear();
    t->status = 0;
    auto sp = line.find(' ');
    // The digits after the first space are the status: "HTTP/1.1 404 Not Found" gives 404. Without
    // a space the status stays 0.
    if (sp != std::string_view::npos) {
      long code = 0;
      for (std::size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        code = code * 10 + (line[i] - '0');
      t->status = code;
    }
    return n;
  }
  if (line.empty()) {
    // The blank line after a 1xx block ends just that interim answer; the next status line clears
    // what was gathered.
    if (t->status >= 100 && t->status < 200) return n;
    t->headers_done = true;
    bool has_location = false;
    // Names are stored in lower case below, so a plain comparison is enough. A redirect status
    // without a Location cannot be followed and is returned as the answer.
    for (auto& [k, v] : t->headers) has_location = has_location || k == "location";
    if (is_redirect_status(t->status) && has_location && t->follow_redirects) {
      // Its body is of no use; the next hop is ours to make.
      t->redirect = true;
      return 0;
    }
    if (t->status >= 400 && t->status <= 599 && t->request->fail_on_error_status) {
      t->error_status = true;
      return 0;
    }
    return n;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name = text::ascii_lower(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    t->headers.emplace_back(std::move(name), std::string(value));
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->last_data = std::chrono::steady_clock::now();
  if (!t->reserved) {
    // Reserving waits for the first piece of body, so a followed redirect or a refused status,
    // both ended in on_header, asks for no memory.
    t->reserved = true;
    if (t->request->body_reserve > 0) {
      try {
        // The exception is caught here because it must not travel through libcurl's C frames.
        t->body.reserve(t->request->body_reserve);
      } catch (const std::exception&) {
        t->reserve_failed = true;
        return CURL_WRITEFUNC_ERROR;
      }
    }
  }
  // A body of exactly body_limit bytes passes. With a limit of 10, 8 bytes stored and 5 arriving,
  // stop_at_limit keeps 2 more and ends with 10; without it nothing of this piece is stored and
  // the call fails.
  if (t->body.size() + n > t->request->body_limit) {
    if (t->request->stop_at_limit) {
      t->body.append(data, t->request->body_limit - t->body.size());
      t->stopped_at_limit = true;
    } else {
      t->over_limit = true;
    }
    return CURL_WRITEFUNC_ERROR;
  }
  t->body.append(data, n);
  return n;
}

// libcurl calls this often while bytes flow and about once a second while none
// do: a silence longer than the limit ends the transfer.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  // Bytes sent count as well, so a long upload is not taken for silence.
  if (down != t->seen_down || up != t->seen_up) {
    t->seen_down = down;
    t->seen_up = up;
    t->last_data = now;
  }
  // A limit of zero would end the transfer at the first call, so send installs this callback just
  // for a positive limit.
  if (now - t->last_data < t->silence_limit) return 0;
  t->silent = true;
  return 1;
}

// libcurl calls this with the SSL_CTX it has prepared, before the handshake, so the PEM
// certificates join the ones already loaded instead of replacing them. The cast needs a libcurl
// built on OpenSSL.
CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
  const auto* pem = static_cast<const std::string*>(user);
  BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
  if (!bio) return CURLE_SSL_CERTPROBLEM;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  bool added = false;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    // The call stands left of ||, so a later certificate is still tried after one has been added.
    // The store holds its own reference, hence the free that follows.
    added = X509_STORE_add_cert(store, cert) == 1 || added;
    X509_free(cert);
  }
  BIO_free(bio);
  return added ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

}  // namespace

std::string timeout_text() { return "timeout: global"; }
std::string silence_text(std::chrono::milliseconds limit) {
  // Whole seconds are printed as such: 30000 gives "30 s", 1500 gives "1500 ms".
  const auto ms = limit.count();
  return "timeout: no data received for " +
         (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
}
std::string too_many_redirects_text() { return "too many redirects"; }
std::string https_only_text(std::string_view url) { return "configured for https only: " + std::string(url); }
std::string status_text(long status) { return "http status: " + std::to_string(status); }
std::string body_limit_text(std::size_t limit) {
  return "the response body is larger than request limit: " + std::to_string(limit);
}

std::string reserve_failed_text() { return "Le téléchargement ne tient pas en mémoire."; }

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (text::ascii_iequals(k, name)) return v;
  return std::nullopt;
}

namespace {

// Connections, name lookups and TLS sessions shared by the calls of one client.
struct Shared {
  CURLSH* share = nullptr;
  // One mutex for each kind of shared data, so a thread at the DNS cache does not hold up one at
  // the TLS sessions.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  ~Shared() {
    // This runs before the locks are destroyed, which matters because the cleanup may still call
    // share_lock and share_unlock.
    if (share) curl_share_cleanup(share);
  }
};

void share_lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
}
void share_unlock(CURL*, curl_lock_data data, void* user) {
  static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
}

}  // namespace

// Lives behind a unique_ptr so that its address survives a move of the Client: the share handle
// keeps a pointer to shared. A moved-from Client has no State and must not be used for send or
// options.
struct Client::State {
  ClientOptions options;
  Shared shared;
};

Client::Client(ClientOptions options) : state_(std::make_unique<State>()) {
  global_init();
  state_->options = std::move(options);
  CURLSH* share = curl_share_init();
  state_->shared.share = share;
  // Without a share handle the client still works, but its calls then reuse nothing from each
  // other.
  if (share) {
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, share_lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, share_unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, &state_->shared);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
}

Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

const ClientOptions& Client::options() const { return state_->options; }

std::expected<Response, Error> Client::get(std::string url, std::size_t body_limit) const {
  Request r;
  r.url = std::move(url);
  r.body_limit = body_limit;
  return send(r);
}

std::expected<Response, Error> Client::send(const Request& original) const {
  using clock = std::chrono::steady_clock;
  const ClientOptions& opt = state_->options;
  // Taken once, before the loop. With 20000 ms in all and a first hop of 15000 ms, the second hop
  // gets about 5000.
  const auto deadline = clock::now() + opt.deadline;
  auto fail_request = [](std::string text) { return std::unexpected(Error{Error::Stage::request, std::move(text)}); };

  // A working copy, as redirects change its URL, method, headers and body.
  Request request = original;
  const std::string first_origin = origin_of(request.url);
  unsigned redirects = 0;
  for (;;) {
    const std::string scheme = scheme_of(request.url);
    // Checked again on each hop, so an https address that redirects to http is refused under
    // https_only.
    if (scheme != "https" && !(scheme == "http" && !opt.https_only)) {
      if (opt.https_only) return fail_request(https_only_text(request.url));
      return fail_request("unsupported URL scheme: " + request.url);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    // Zero must not reach CURLOPT_TIMEOUT_MS, where libcurl takes it to mean no timeout.
    if (left.count() <= 0) return fail_request(timeout_text());

    CURL* h = curl_easy_init();
    if (!h) return fail_request("failed to start a request");
    Transfer t;
    t.request = &request;
    t.follow_redirects = opt.follow_redirects;
    std::array<char, CURL_ERROR_SIZE> errbuf{};
    curl_slist* header_list = nullptr;
    // curl_slist_append copies the text, so the temporary may go; the list itself must last until
    // curl_easy_perform has returned.
    for (const auto& [k, v] : request.headers) header_list = curl_slist_append(header_list, (k + ": " + v).c_str());
    // libcurl would add "Expect: 100-continue" to larger bodies; servers need not know it.
    if (request.body) header_list = curl_slist_append(header_list, "Expect:");

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, opt.https_only ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(h, CURLOPT_USERAGENT, opt.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf.data());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    if (opt.silence_limit.count() > 0) {
      t.silence_limit = opt.silence_limit;
      t.last_data = clock::now();
      curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
      curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    }
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (state_->shared.share) curl_easy_setopt(h, CURLOPT_SHARE, state_->shared.share);
    if (header_list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list);
    if (!opt.extra_ca_pem.empty()) {
      char* system_store = nullptr;
      curl_easy_getinfo(h, CURLINFO_CAINFO, &system_store);
      std::error_code ec;
      if (system_store && std::filesystem::exists(system_store, ec)) {
        // Zero turns off libcurl's cache of the CA store, so add_extra_ca changes a store that is
        // not kept for other handles.
        curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &opt.extra_ca_pem);
      } else {
        // No system store on this machine: the extra authority is then the only one.
        curl_blob blob{const_cast<char*>(opt.extra_ca_pem.data()), opt.extra_ca_pem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
      }
    }
    if (request.method == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      // The POST options carry a body for other methods too, and CUSTOMREQUEST replaces the method
      // word: a PUT with a body goes out this way, a DELETE without one sets the word alone.
      if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      if (request.body || request.method == "POST") {
        const std::string& body = request.body ? *request.body : std::string();
        // The size goes first because COPYPOSTFIELDS copies that many bytes; a body with zero
        // bytes in it is then sent whole.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body ? body.size() : 0));
        curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, request.body ? body.c_str() : "");
      }
    }

    const CURLcode rc = curl_easy_perform(h);
    curl_slist_free_all(header_list);
    std::string description = errbuf[0] ? std::string(errbuf.data()) : std::string(curl_easy_strerror(rc));
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r')) description.pop_back();
    curl_easy_cleanup(h);

    // Looked at before rc, which holds an error here because on_header cut the hop short.
    if (t.redirect) {
      // With max_redirects at 10 the eleventh redirect fails; at 0 the first one does.
      if (++redirects > opt.max_redirects) return fail_request(too_many_redirects_text());
      std::string location;
      for (auto& [k, v] : t.headers)
        if (k == "location") {
          location = v;
          break;
        }
      auto next = resolve_location(request.url, location);
      if (!next) return fail_request("invalid redirect location: " + location);
      // 303 turns other methods into GET, while 301 and 302 do so for POST; HEAD stays HEAD. 307
      // and 308 repeat the method and the body.
      if (t.status == 303 || ((t.status == 301 || t.status == 302) && request.method == "POST")) {
        if (request.method != "HEAD") request.method = "GET";
        request.body.reset();
      }
      // Compared with the origin of the first URL, not of the previous hop. Headers dropped here
      // stay dropped even if a later hop returns to that origin.
      if (origin_of(*next) != first_origin) {
        std::erase_if(request.headers, [](const auto& kv) {
          return text::ascii_iequals(kv.first, "authorization") || text::ascii_iequals(kv.first, "cookie") ||
                 text::ascii_iequals(kv.first, "proxy-authorization");
        });
      }
      request.url = std::move(*next);
      continue;
    }
    if (t.error_status) return fail_request(status_text(t.status));
    if (t.over_limit) return std::unexpected(Error{Error::Stage::body, body_limit_text(request.body_limit)});
    if (t.reserve_failed) return std::unexpected(Error{Error::Stage::body, reserve_failed_text()});
    // Once the final headers are in, a failure belongs to the body; before that, to the request.
    const Error::Stage stage = t.headers_done ? Error::Stage::body : Error::Stage::request;
    if (t.silent) return std::unexpected(Error{stage, silence_text(opt.silence_limit), true});
    // Stopping at the limit also leaves an error in rc, yet counts as success.
    if (rc != CURLE_OK && !t.stopped_at_limit) {
      if (rc == CURLE_OPERATION_TIMEDOUT) return std::unexpected(Error{stage, timeout_text()});
      return std::unexpected(Error{stage, description});
    }
    Response out;
    out.status = t.status;
    out.headers = std::move(t.headers);
    out.body = std::move(t.body);
    out.url = request.url;
    return out;
  }
}

std::string percent_encode(std::string_view bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  // Unsigned, so that c >> 4 stays within 0 to 15: the two bytes of é, C3 and A9, become %C3%A9.
  for (unsigned char c : bytes) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '!' || c == '*' || c == '(' || c == ')';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string with_query(std::string_view url, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out(url);
  bool first = true;
  for (const auto& [k, v] : pairs) {
    // The first pair is joined with '?', so url should carry no query yet: "u" with a=1 and b=x y
    // gives u?a=1&b=x%20y.
    out += first ? '?' : '&';
    first = false;
    out += percent_encode(k);
    out += '=';
    out += percent_encode(v);
  }
  return out;
}

std::pair<std::string, std::string> bearer(std::string_view token) {
  return {"Authorization", "Bearer " + std::string(token)};
}

}  // namespace zelk::http
