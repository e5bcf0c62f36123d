/*
 * Runs the account commands. An action name is looked up in a fixed table, the pseudo is checked
 * where the path needs one, and the request goes out with the stored token through
 * account_request. Two actions take a branch of their own: "save" may also send the shared games
 * list and wakes the presence thread, and "sign_out" drops the local token. Server answers are
 * handed back with sorted keys.
 */
#include "account/commands.hpp"

#include <array>
#include <string_view>

#include "account/presence.hpp"
#include "account/requests.hpp"
#include "account/share.hpp"
#include "account/sign_in.hpp"
#include "account/token.hpp"
#include "platform/folders.hpp"

namespace zelk::account {
namespace {

struct Action {
  std::string_view name;
  bool tested;  // the pseudo goes into the path
  std::string_view method;
  std::string_view path;  // "{}" stands for the pseudo
};

constexpr std::array<Action, 9> action_table{{
    {"me", false, "GET", "moi"},
    {"ask", true, "POST", "amis/{}"},
    {"save", false, "POST", "moi"},
    {"part", true, "DELETE", "amis/{}"},
    {"block", true, "POST", "blocages/{}"},
    {"friends", false, "GET", "amis"},
    {"profile", true, "GET", "profils/{}"},
    {"unblock", true, "DELETE", "blocages/{}"},
    {"sign_out", false, "POST", "deconnexion"},
}};

// With "amis/{}" and "bob_1" this gives "amis/bob_1"; a path without braces, such as "moi", comes
// back unchanged. Nothing is escaped, so a name that is filled in must have passed is_pseudo.
std::string fill_path(std::string_view path, const std::string& who) {
  std::string out(path);
  if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, who);
  return out;
}

Result<Json> save(const AccountConfig& config, const std::filesystem::path& data_folder, const Json& data) {
  Json saved = ZELK_TRY(account_request(config, "POST", "moi", data));
  const Json* share = nullptr;
  if (data.is_object()) {
    auto it = data.find("share");
    if (it != data.end()) share = &*it;
  }
  // A positive "share" sends the games list at once instead of leaving it to a presence pass. If
  // that fails, the caller gets the error although the first post was already accepted.
  if (is_positive_i64(share)) {
    auto sent = account_request(config, "POST", "jeux", build_game_share(data_folder));
    if (!sent) return fail(sent.error());
  }
  // Reached only when the posts above succeeded; a waiting presence thread sees the flag within
  // about a second.
  presence_wake().store(true);
  return saved;
}

}  // namespace

AccountState account_state(const AccountConfig& config) { return AccountState{true, read_token(config).has_value()}; }

Json serialize_account_state(const AccountState& state) {
  Json out = Json::object();
  out["open"] = state.open;
  out["signed_in"] = state.signed_in;
  return out;
}

Status account_site(const AccountConfig& config) { return open_in_browser(config, config.base + "/compte"); }

bool is_pseudo(const std::string& who) {
  if (who.empty() || who.size() > 20) return false;
  // Spelled-out ranges do not depend on the locale, and they shut out '/', '?' and '%', which
  // would change the request path.
  for (char c : who)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

Result<Json> account(const AccountConfig& config, const std::string& action, const std::optional<std::string>& who_arg,
                     const std::optional<Json>& data_arg) {
  const std::filesystem::path data_folder = ZELK_TRY(platform::data_folder());
  const std::string who = who_arg.value_or(std::string());
  const Json data = data_arg.value_or(Json(nullptr));

  const Action* found = nullptr;
  for (const Action& a : action_table)
    if (a.name == action) found = &a;
  if (!found) return fail("action inconnue : " + action);
  if (found->tested && !is_pseudo(who)) return fail(no_member_text);

  if (found->name == "sign_out") {
    // Signed out here whatever the server says, or whether it answers at all.
    (void)account_request(config, "POST", "deconnexion");
    // Comes after the request, which needs the stored token to authenticate.
    delete_token(config);
    return Json(nullptr);
  }
  if (found->name == "save") return sorted_json(ZELK_TRY(save(config, data_folder, data)));
  return sorted_json(ZELK_TRY(account_request(config, found->method, fill_path(found->path, who))));
}

}  // namespace zelk::account
