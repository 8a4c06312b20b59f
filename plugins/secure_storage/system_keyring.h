#pragma once

#include "plugins/secure_storage/keyring.h"

#include <chrono>
#include <memory>

namespace plugins {

// The user's system keyring (Secret Service or KWallet, the Windows credential store, the macOS
// keychain) through QtKeychain. A call that gets no answer within `timeout` fails; a late answer
// is dropped. Where the keyring is reached over the session bus, the bus is asked first, without
// blocking, whether a keyring runs or can be started; without one every call fails at once.
[[nodiscard]] std::shared_ptr<Keyring> makeSystemKeyring(std::chrono::milliseconds timeout);

} // namespace plugins
