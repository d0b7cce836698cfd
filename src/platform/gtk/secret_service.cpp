/*
 * Stores, reads and removes connection secrets in the Secret Service through libsecret's blocking
 * password calls, and hands them out as the three callbacks of a Keyring. All three calls use one
 * static schema with the attributes "connection" and "kind". Store and read find an item by both
 * attributes; remove matches on the connection alone, so it clears every kind at once. A failure
 * comes back as the GError's message, and a read keeps "failed" apart from "no such item".
 */
#include <libsecret/secret.h>

#include <string>

#include "keyring.hpp"
#include "secret_service.hpp"

namespace kestrin::platform {
namespace {

// A function-local static, so the schema is built once and the returned pointer stays valid for
// the whole program. The entry with a null name ends the attribute list, and the trailing zero and
// null fields are libsecret's reserved slots.
const SecretSchema* connection_schema() {
  static const SecretSchema schema = {
      "com.kestrin.ui.Connection",
      SECRET_SCHEMA_NONE,
      {{"connection", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

/// The message of a failed call, and frees it; never the key (libsecret's messages name the service, not the item).
std::string message_of(GError* error) {
  // The fallback covers a failure that came back without a GError.
  std::string message = error != nullptr && error->message != nullptr ? error->message : "the Secret Service failed";
  g_clear_error(&error);
  return message;
}

}  // namespace

Keyring secret_service_keyring() {
  Keyring keyring;
  keyring.store = [](const std::string& connection, const std::string& kind, const std::string& label,
                     const std::string& secret) -> std::optional<std::string> {
    GError* error = nullptr;
    // The label is the item's name as keyring tools display it. libsecret replaces an existing
    // item whose attributes match, so storing again for the same connection and kind overwrites
    // the old key.
    const gboolean stored = secret_password_store_sync(connection_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                        secret.c_str(), nullptr, &error, "connection", connection.c_str(),
                                                        "kind", kind.c_str(), nullptr);
    // Checking both conditions means a FALSE result without an error still reports the fallback
    // message.
    if (!stored || error != nullptr) return message_of(error);
    return std::nullopt;
  };
  keyring.read = [](const std::string& connection, const std::string& kind) -> KeyringRead {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(connection_schema(), nullptr, &error, "connection", connection.c_str(),
                                                "kind", kind.c_str(), nullptr);
    // A lookup error and a missing item are kept apart: only the error carries a message.
    if (error != nullptr) return {std::nullopt, message_of(error)};
    // No matching item gives an empty KeyringRead, with no secret and no message.
    if (secret == nullptr) return {};
    KeyringRead read{std::string(secret), std::nullopt};
    secret_password_free(secret);  // wipes the memory it held
    return read;
  };
  keyring.remove = [](const std::string& connection) -> std::optional<std::string> {
    GError* error = nullptr;
    // Removes every item that matches: the keys of all kinds. None stored is no failure.
    secret_password_clear_sync(connection_schema(), nullptr, &error, "connection", connection.c_str(), nullptr);
    if (error != nullptr) return message_of(error);
    return std::nullopt;
  };
  return keyring;
}

}  // namespace kestrin::platform
