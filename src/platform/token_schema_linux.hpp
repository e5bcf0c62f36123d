#pragma once

#include <libsecret/secret.h>

namespace zelk::platform {

// Our own schema in the Secret Service, so the entry is found by its target
// alone and no other program's entry is ever taken for ours.
const SecretSchema* token_schema();

}  // namespace zelk::platform
