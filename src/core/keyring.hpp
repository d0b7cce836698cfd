// The system keyring as the command handler sees it: three blocking calls, which the platform fills in
// (the Secret Service through libsecret on Linux; src/platform/gtk/keyring.cpp).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kestrin {

/// What a key read from the keyring gives: the key, none stored, or why the keyring could not answer.
struct KeyringRead {
  std::optional<std::string> secret;
  std::optional<std::string> failure;
};

/// The system keyring. Each function blocks until the keyring answered (they run on the worker pool) and
/// returns a failure's message, or nothing on success. An empty Keyring means there is none: every command
/// is rejected.
struct Keyring {
  /// Stores (or replaces) the key of one kind of one connection, under a label the user sees in the keyring.
  std::function<std::optional<std::string>(const std::string& connection, const std::string& kind,
                                           const std::string& label, const std::string& secret)>
      store;
  std::function<KeyringRead(const std::string& connection, const std::string& kind)> read;
  /// Removes every key of the connection.
  std::function<std::optional<std::string>(const std::string& connection)> remove;

  explicit operator bool() const { return store && read && remove; }
};

}  // namespace kestrin
