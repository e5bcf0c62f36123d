/*
 * Carries out exchanges with the account server and turns the outcome into a JSON body or a French
 * sentence. account_request reads the stored token, account_call sends one request and parses the
 * reply, and the status then decides between the body and an error text. The JSON helpers also
 * serve the commands and the presence code.
 */
#include "account/requests.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "account/token.hpp"
#include "base/http.hpp"
#include "base/text.hpp"

namespace zelk::account {
namespace {

// Only visible ASCII and tab may stand in a header value.
bool is_header_value(std::string_view v) {
  // Refusing CR and LF keeps a damaged token from ending its header line and starting another.
  return std::all_of(v.begin(), v.end(), [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
}

// Empty when the body has no string under "error"; account_error_text then falls through to
// refused_text.
std::string error_code_of(const Json& body) {
  if (!body.is_object()) return {};
  auto it = body.find("error");
  if (it == body.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

bool is_positive_i64(const Json* v) {
  if (!v) return false;
  if (v->is_number_unsigned()) {
    const auto n = v->get<std::uint64_t>();
    // The upper bound matters for unsigned values: 9223372036854775807 passes, 9223372036854775808
    // does not.
    return n >= 1 && n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  if (v->is_number_integer()) return v->get<std::int64_t>() >= 1;
  return false;
}

// Arrays keep their order while objects inside them are sorted: {"b":1,"a":[{"d":2,"c":3}]}
// becomes {"a":[{"c":3,"d":2}],"b":1}.
Json sorted_json(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(sorted_json(item));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<std::string> keys;
  keys.reserve(value.size());
  for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  Json out = Json::object();
  for (const std::string& k : keys) out[k] = sorted_json(value.at(k));
  return out;
}

std::string account_error_text(std::string_view code) {
  if (code == "no_member") return no_member_text;
  if (code == "slow_down") return "Trop d’essais d’affilée : réessaie plus tard.";
  if (code == "signed_out") return signed_out_text;
  if (code == "too_many_friends") return "Une des deux listes d’amis est pleine (200 au plus).";
  if (code == "too_many_requests") return "Trop de demandes sans réponse : annules-en avant d’en envoyer d’autres.";
  return refused_text;
}

Result<AccountAnswer> account_call(const AccountConfig& config, std::string_view method, std::string_view path,
                                   const std::optional<std::string>& token, const std::optional<Json>& body) {
  http::ClientOptions options;
  options.user_agent = account_user_agent;
  options.deadline = config.time_limit;
  // Redirects stay unfollowed, so the bearer token goes to no address but the one built from
  // `base`.
  options.max_redirects = 0;
  options.follow_redirects = false;
  // Plain HTTP remains possible when the configured base itself names it.
  options.https_only = config.base.starts_with("https://");
  options.extra_ca_pem = config.extra_ca_pem;
  const http::Client client(std::move(options));

  http::Request request;
  request.method = std::string(method);
  request.url = config.base + "/api/" + std::string(path);
  request.body_limit = account_body_limit;
  // Error statuses must come through as answers: their bodies hold the error code, and 401 has its
  // own handling in account_request.
  request.fail_on_error_status = false;
  if (token) {
    const std::string value = "Bearer " + *token;
    if (!is_header_value(value)) return fail("invalid HTTP header value for authorization");
    request.headers.emplace_back("authorization", value);
  }
  if (method == "POST") {
    request.body = body ? write_json(sorted_json(*body)) : std::string("null");
    request.headers.emplace_back("content-type", "application/json");
  }

  auto response = client.send(request);
  if (!response) return fail(no_answer_text);
  // Bad UTF-8 or bad JSON counts as no answer whatever the status, so a 401 with an HTML body
  // never reaches the token deletion in account_request.
  if (!text::is_valid_utf8(response->body)) return fail(no_answer_text);
  // The strict reader also refuses nesting that would later overflow the writer.
  auto parsed = parse_json(response->body);
  if (!parsed) return fail(no_answer_text);
  return AccountAnswer{static_cast<std::uint16_t>(response->status), std::move(*parsed)};
}

Result<Json> account_request(const AccountConfig& config, std::string_view method, std::string_view path,
                             const std::optional<Json>& body) {
  auto token = read_token(config);
  if (!token) return fail(signed_out_text);
  AccountAnswer answer = ZELK_TRY(account_call(config, method, path, token, body));
  // Only 200 is success; any other status, 201 included, ends in an error sentence.
  if (answer.status == 200) return std::move(answer.body);
  // Once the token is gone, the next presence pass stops before sending a report.
  if (answer.status == 401) delete_token(config);
  return fail(account_error_text(error_code_of(answer.body)));
}

}  // namespace zelk::account
