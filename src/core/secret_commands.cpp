/*
 * Checks and routes the three keyring commands: it matches the name first, then checks for a
 * keyring, then reads the arguments in the order each command needs them. Only a request that
 * passes every check is posted to the worker pool, where the keyring call runs and answers the
 * reply. After a name match, each path either rejects at once or posts a task that answers, and
 * returns true.
 */
#include "secret_commands.hpp"

#include <algorithm>
#include <utility>

namespace kestrin {
namespace {

using Json = nlohmann::ordered_json;

/// The text member `key` of the argument object, or none.
std::optional<std::string> text_member(const Json& args, const char* key) {
  // Args that are not an object, such as null or an array, count as having no members, so they
  // fail the connection check.
  if (!args.is_object()) return std::nullopt;
  const auto found = args.find(key);
  // A member of another type, such as a numeric connection, counts as missing and is not
  // converted.
  if (found == args.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The match is exact and case-sensitive against the two listed kinds.
bool known_kind(const std::string& kind) {
  return std::find(kSecretKinds.begin(), kSecretKinds.end(), kind) != kSecretKinds.end();
}

}  // namespace

bool dispatch_secret_command(const Keyring& keyring, WorkerPool& pool, Invocation& invocation) {
  const std::string_view name = invocation.command;
  if (name != kSecretStoreCommand && name != kSecretReadCommand && name != kSecretDeleteCommand) return false;
  const ReplyHandle reply = invocation.reply;
  const std::string command(name);
  // With no keyring, every keyring command is rejected before its arguments are read.
  if (!keyring) {
    reply->reject(command + ": this program has no system keyring");
    return true;
  }
  const auto connection = text_member(invocation.args, "connection");
  const auto kind = text_member(invocation.args, "kind");
  if (!connection || connection->empty()) {
    reply->reject("invalid args for command `" + command + "`: expected an object with a text `connection`");
    return true;
  }
  // Delete is checked before `kind`, so it needs only a connection.
  if (name == kSecretDeleteCommand) {
    // The task keeps its own copies of the texts and of the reply handle, because it runs on a
    // pool thread after this call has returned.
    pool.post([keyring, reply, connection = *connection] {
      if (auto failure = keyring.remove(connection)) return reply->reject("The system keyring did not delete the keys: " + *failure);
      reply->resolve(nullptr);
    });
    return true;
  }
  if (!kind || !known_kind(*kind)) {
    reply->reject("invalid args for command `" + command + "`: `kind` must be \"api_key\" or \"provider_key\"");
    return true;
  }
  if (name == kSecretReadCommand) {
    pool.post([keyring, reply, connection = *connection, kind = *kind] {
      KeyringRead read = keyring.read(connection, kind);
      if (read.failure) return reply->reject("The system keyring did not give the key: " + *read.failure);
      // A key that was never stored resolves to JSON null rather than a rejection.
      reply->resolve(read.secret ? Json(std::move(*read.secret)) : Json(nullptr));
    });
    return true;
  }
  auto secret = text_member(invocation.args, "secret");
  if (!secret || secret->empty()) {
    reply->reject("invalid args for command `native_secret_store`: expected a non-empty text `secret`");
    return true;
  }
  // A missing or non-text label falls back to the default.
  const std::string label = text_member(invocation.args, "label").value_or("Kestrin DB connection key");
  pool.post([keyring, reply, connection = *connection, kind = *kind, label, secret = std::move(*secret)] {
    if (auto failure = keyring.store(connection, kind, label, secret)) return reply->reject("The system keyring did not keep the key: " + *failure);
    reply->resolve(nullptr);
  });
  return true;
}

}  // namespace kestrin
