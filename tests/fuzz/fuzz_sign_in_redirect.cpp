// The browser's request on the sign-in listener, from untrusted bytes: no crash,
// and a code is taken only with the expected state and only in the token's form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "account/sign_in.hpp"
#include "account/token.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view state = "s7Jx2mQ9vR4tW8yB1nC5dF3gH6kL0pZaEeIiOoUuXxY";
  // The listener hands over the request's first line.
  const std::string line(bytes.substr(0, bytes.find_first_of("\r\n")));
  auto code = zelk::account::parse_sign_in_redirect(state, line);
  if (!code) return 0;
  if (!zelk::account::is_token_form(*code)) std::abort();
  if (line.find(std::string("state=").append(state)) == std::string::npos) std::abort();
  if (line.find("code=" + *code) == std::string::npos) std::abort();
  return 0;
}
