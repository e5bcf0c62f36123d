/*
 * Fills the account slots of the works table with closures over the account module, turning its
 * results into replies. Nothing is kept between calls, neither the configuration nor the app
 * handle.
 */
#include "account/commands.hpp"
#include "account/config.hpp"
#include "account/sign_in.hpp"
#include "main/works.hpp"

namespace zelk::app {

void wire_account(Works& works, AppHandle& app) {
  (void)app;
  // The configuration is asked for at each call: a tool may set its own first.
  works.account_state = []() -> Reply {
    return account::serialize_account_state(account::account_state(account::account_config()));
  };
  works.account_sign_in = []() -> Reply {
    auto signed_in = account::account_sign_in(account::account_config());
    if (!signed_in) return fail(signed_in.error());
    return Json(*signed_in);
  };
  works.account_site = []() -> Reply {
    auto opened = account::account_site(account::account_config());
    if (!opened) return fail(opened.error());
    // Success has no value to give, so the page gets a JSON null; a failure carries the module's
    // own error text.
    return Json(nullptr);
  };
  works.account = [](std::string action, OptString who, std::optional<Json> data) -> Reply {
    return account::account(account::account_config(), action, who, data);
  };
}

}  // namespace zelk::app
