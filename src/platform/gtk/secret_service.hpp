// The system keyring on Linux: the Secret Service (GNOME Keyring, KWallet's service, ...) through libsecret.
#pragma once

#include "keyring.hpp"

namespace kestrin::platform {

/// The Secret Service's default collection, as the keyring the command handler uses. Each key is one item
/// with the attributes "connection" (the saved connection's id) and "kind" under the schema
/// "com.kestrin.ui.Connection".
Keyring secret_service_keyring();

}  // namespace kestrin::platform
