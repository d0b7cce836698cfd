// The command handler: the page may invoke native_http_fetch, native_http_cancel (which abandons a running
// fetch by the id the page gave it), native_save_file (which saves a text to the file the user chooses in
// the window's save dialog), and the commands of a save sent in pieces (native_save_begin, _append,
// _finish, _abort), which keep a large export from crossing the bridge as one message.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "keyring.hpp"
#include "records.hpp"
#include "worker_pool.hpp"

namespace kestrin {

/// The answer to one invocation from the page. Exactly one answer counts, given once from any thread;
/// the window backend carries it back to the page on the main thread.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(nlohmann::ordered_json result) = 0;
  virtual void reject(std::string message) = 0;
  /// Resolves with the JSON form of a fetch result. A backend may override it to hand the body to the page
  /// without serialising it into JSON text (it can be hundreds of megabytes); by default the body is moved
  /// into the JSON value, not copied.
  virtual void resolve_response(NativeHttpResponse response) { resolve(to_json(std::move(response))); }
};
using ReplyHandle = std::shared_ptr<Reply>;

struct Invocation {
  std::string command;
  nlohmann::ordered_json args;
  ReplyHandle reply;
};

/// Performs a request without blocking the caller; `done` runs once, on any thread, with the result.
using AsyncFetch = std::function<void(NativeHttpRequest request, std::function<void(NativeHttpResponse)> done)>;
/// Abandons the request started with this id, if it is still running (HttpRuntime::cancel); its `done`
/// still runs once. Must not block.
using AsyncCancel = std::function<void(std::string id)>;

/// Asks the user where to save a file, offering `suggested_name`. Runs on the thread that dispatches
/// (the window's); `chosen` runs once, on any thread, with the path chosen, or nullopt when the user
/// cancelled.
using ChooseSavePath =
    std::function<void(std::string suggested_name, std::function<void(std::optional<std::string> path)> chosen)>;

inline constexpr std::string_view kFetchCommand = "native_http_fetch";
inline constexpr std::string_view kCancelCommand = "native_http_cancel";
inline constexpr std::string_view kSaveFileCommand = "native_save_file";
inline constexpr std::string_view kSaveBeginCommand = "native_save_begin";
inline constexpr std::string_view kSaveAppendCommand = "native_save_append";
inline constexpr std::string_view kSaveFinishCommand = "native_save_finish";
inline constexpr std::string_view kSaveAbortCommand = "native_save_abort";
/// The commands the window's page may invoke, matched byte for byte; every other name is refused.
/// (The keyring's commands, native_secret_store, _read and _delete, are in secret_commands.hpp.)
inline constexpr std::array<std::string_view, 10> kPermittedCommands{
    kFetchCommand,      kCancelCommand,     kSaveFileCommand,  kSaveBeginCommand,    kSaveAppendCommand,
    kSaveFinishCommand, kSaveAbortCommand,  "native_secret_store", "native_secret_read", "native_secret_delete"};

/// The rejection of a fetch that native_http_cancel abandoned.
inline constexpr std::string_view kCancelledRejection = "native_http_fetch was cancelled";

/// Reads the argument object of native_http_fetch (its key "request": an object, or an array of the
/// four fields in order). On failure, the text to reject the invocation with.
std::variant<NativeHttpRequest, std::string> read_request_argument(const nlohmann::ordered_json& args);

/// Runs the permitted commands.
///
/// native_http_fetch runs as a task on the worker pool. When its request carries an `id`, the fetch is
/// registered under it (on the calling thread, before the task is queued) until it ends.
/// native_http_cancel {"id": ID} answers at once: the fetch registered under ID is rejected with
/// kCancelledRejection, exactly once, and its transfer is abandoned (AsyncCancel); an unknown or finished
/// id changes nothing. Both resolve the cancel invocation with null.
///
/// native_save_file {"name", "contents"} asks where to save (offering the name without folders) and writes
/// the text there (ReplacingFile); it resolves "saved", or "cancelled" when the user chose nothing, and a
/// failure rejects it with "The file was not saved: {why}".
/// A save in pieces: native_save_begin {"name"} asks the same way and resolves {"id"} (or "cancelled");
/// native_save_append {"id", "chunk"} adds a text to the end of the file (resolves null); native_save_finish
/// {"id"} puts the file under the chosen name (resolves "saved"); native_save_abort {"id"} drops it, leaving
/// the chosen name as it was. A failed piece ends the save (its rejection says why; later pieces and the
/// finish are rejected). The pieces are written on the worker pool one after another in the order given;
/// the page waits for each answer before sending the next, so no more than one piece is held at a time.
///
/// The keyring's commands run as secret_commands.hpp says, on the worker pool.
///
/// Tasks hold what they need, so the handler may be destroyed while they run; the pool must outlive them.
class CommandHandler {
 public:
  CommandHandler(WorkerPool& pool, AsyncFetch fetch, AsyncCancel cancel, ChooseSavePath choose_save_path = {},
                 Keyring keyring = {});

  /// dispatch_command: starts a permitted command and returns true without waiting for it; returns false
  /// for any other name, leaving the invocation unanswered.
  bool dispatch(Invocation invocation);

  /// What the bridge does with every invocation: dispatch it, and reject an unknown command with
  /// "Command {name} not found".
  void handle(Invocation invocation);

  /// The page went away (it reloads, navigates, or its process ended): every fetch it started is rejected
  /// with kCancelledRejection and its transfer abandoned, and its unfinished saves are dropped, leaving the
  /// chosen files as they were. Must not block.
  void end_page();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kestrin
