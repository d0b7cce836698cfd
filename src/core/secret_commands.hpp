// The keys of saved connections, kept in the system keyring: native_secret_store, native_secret_read and
// native_secret_delete. The page names a key by its saved connection's id and its kind ("api_key" or
// "provider_key"); a key never travels back except as the answer to native_secret_read, and no answer or
// rejection carries one.
#pragma once

#include <array>
#include <string_view>

#include "commands.hpp"
#include "keyring.hpp"
#include "worker_pool.hpp"

namespace kestrin {

inline constexpr std::string_view kSecretStoreCommand = "native_secret_store";
inline constexpr std::string_view kSecretReadCommand = "native_secret_read";
inline constexpr std::string_view kSecretDeleteCommand = "native_secret_delete";
/// The kinds of key a connection has.
inline constexpr std::array<std::string_view, 2> kSecretKinds{"api_key", "provider_key"};

/// Runs a keyring command on the pool and returns true; false for any other name.
///   native_secret_store {"connection", "kind", "label", "secret"}: resolves null;
///   native_secret_read {"connection", "kind"}: resolves the key, or null when none is stored;
///   native_secret_delete {"connection"}: removes both kinds, resolves null.
/// A bad argument or a failure of the keyring rejects with a message that never holds the key.
bool dispatch_secret_command(const Keyring& keyring, WorkerPool& pool, Invocation& invocation);

}  // namespace kestrin
