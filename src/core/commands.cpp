#include "commands.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "save_file.hpp"
#include "secret_commands.hpp"

namespace kestrin {
namespace {

using Json = nlohmann::ordered_json;

// Answers an invocation exactly once. If the fetch drops its callback without calling it, the last
// reference goes away and the page is still answered instead of waiting forever.
class PendingReply {
 public:
  explicit PendingReply(ReplyHandle reply) : reply_(std::move(reply)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    try {
      reject("native_http_fetch ended without a result");
    } catch (...) {
      // Nothing left to tell; a destructor must not throw.
    }
  }

  void resolve(NativeHttpResponse response) {
    if (claim()) reply_->resolve_response(std::move(response));
  }
  void reject(std::string message) {
    if (claim()) reply_->reject(std::move(message));
  }

 private:
  bool claim() { return !answered_.exchange(true) && reply_ != nullptr; }
  ReplyHandle reply_;
  std::atomic<bool> answered_{false};
};

/// A fetch, from dispatch until it ends; every one is registered (by the page's id, or one given to it).
struct Running {
  std::shared_ptr<PendingReply> reply;
  bool started = false;    // handed to the fetch
  bool cancelled = false;  // native_http_cancel came, or the page went away
};

/// A save sent in pieces, from native_save_begin to its finish or abort. Its pieces are written one at a
/// time (the mutex) on the worker pool.
struct SaveInPieces {
  std::mutex mutex;
  std::optional<ReplacingFile> file;  // guarded by mutex; empty once the save ended or failed
};

/// The id of a fetch's request record when it has a text one; a full read of the argument comes later,
/// on the worker.
std::string request_id(const Json& args) {
  if (!args.is_object()) return {};
  const auto request = args.find("request");
  if (request == args.end() || !request->is_object()) return {};
  const auto id = request->find("id");
  return id != request->end() && id->is_string() ? id->get<std::string>() : std::string();
}

}  // namespace

struct CommandHandler::State : std::enable_shared_from_this<State> {
  State(WorkerPool& p, AsyncFetch f, AsyncCancel c, ChooseSavePath s, Keyring k)
      : pool(p), fetch(std::move(f)), cancel(std::move(c)), choose_save_path(std::move(s)), keyring(std::move(k)) {}

  WorkerPool& pool;
  AsyncFetch fetch;
  AsyncCancel cancel;
  ChooseSavePath choose_save_path;
  Keyring keyring;
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<Running>> running;  // by id; guarded by mutex
  std::unordered_map<std::string, std::shared_ptr<SaveInPieces>> saves;  // by id; guarded by mutex
  std::uint64_t last_save = 0;                                          // guarded by mutex
  std::uint64_t last_fetch = 0;                                         // guarded by mutex

  /// Forgets `entry` if it is still the one registered under `id`.
  void forget(const std::string& id, const std::shared_ptr<Running>& entry) {
    std::lock_guard lock(mutex);
    if (const auto found = running.find(id); found != running.end() && found->second == entry) running.erase(found);
  }

  void run_fetch(const Json& args, const std::shared_ptr<PendingReply>& pending, const std::string& id,
                 const std::shared_ptr<Running>& entry);
  void run_cancel(const Json& args, const ReplyHandle& reply);
  void end_page();
  void run_save_file(Json args, const ReplyHandle& reply);
  void run_save_begin(const Json& args, const ReplyHandle& reply);
  void run_save_piece(std::string_view command, Json args, const ReplyHandle& reply);
  /// Asks where to save; `chosen` runs with the path, or the invocation is answered "cancelled" or rejected.
  bool choose(std::string_view command, const Json& args, const ReplyHandle& reply,
              std::function<void(std::string path)> chosen);
};

void CommandHandler::State::run_fetch(const Json& args, const std::shared_ptr<PendingReply>& pending,
                                      const std::string& id, const std::shared_ptr<Running>& entry) {
  try {
    auto argument = read_request_argument(args);
    if (auto* rejection = std::get_if<std::string>(&argument)) {
      forget(id, entry);
      pending->reject(std::move(*rejection));
      return;
    }
    {
      std::lock_guard lock(mutex);
      if (entry->cancelled) return;  // cancelled before it started: already rejected, nothing to abandon
      entry->started = true;
    }
    auto& request = std::get<NativeHttpRequest>(argument);
    request.id = id;  // the page's id, or the one given to a fetch without
    fetch(std::move(request), [self = shared_from_this(), pending, id, entry](NativeHttpResponse response) {
      self->forget(id, entry);
      try {
        pending->resolve(std::move(response));
      } catch (const std::exception& e) {
        pending->reject(std::string("native_http_fetch failed: ") + e.what());
      }
    });
    // A cancel that came while the request was being handed over may have reached the runtime before the
    // request did; the runtime handles both in order, so one more cancel now is sure to find it.
    bool cancelled = false;
    {
      std::lock_guard lock(mutex);
      cancelled = entry->cancelled;
    }
    if (cancelled && cancel) cancel(id);
  } catch (const std::exception& e) {
    forget(id, entry);
    pending->reject(std::string("native_http_fetch failed: ") + e.what());
  } catch (...) {
    forget(id, entry);
    pending->reject("native_http_fetch failed");
  }
}

void CommandHandler::State::end_page() {
  std::unordered_map<std::string, std::shared_ptr<Running>> fetches;
  std::unordered_map<std::string, std::shared_ptr<SaveInPieces>> unfinished;
  {
    std::lock_guard lock(mutex);
    fetches.swap(running);
    unfinished.swap(saves);
    for (auto& [id, entry] : fetches) entry->cancelled = true;
  }
  for (auto& [id, entry] : fetches) {
    entry->reply->reject(std::string(kCancelledRejection));
    if (entry->started && cancel) cancel(id);
  }
  // An unfinished save's temporary is removed once no piece is being written to it.
  for (auto& unfinished_save : unfinished) {
    pool.post([save = std::move(unfinished_save.second)] {
      std::lock_guard lock(save->mutex);
      save->file.reset();
    });
  }
}

void CommandHandler::State::run_cancel(const Json& args, const ReplyHandle& reply) {
  const auto id = args.is_object() ? args.find("id") : args.end();
  if (!args.is_object() || id == args.end() || !id->is_string()) {
    reply->reject("invalid args `id` for command `native_http_cancel`: expected an object with a text `id`");
    return;
  }
  std::shared_ptr<Running> entry;
  bool started = false;
  {
    std::lock_guard lock(mutex);
    if (const auto found = running.find(id->get_ref<const std::string&>()); found != running.end()) {
      entry = std::move(found->second);
      running.erase(found);
      entry->cancelled = true;
      started = entry->started;
    }
  }
  if (entry) {
    entry->reply->reject(std::string(kCancelledRejection));
    if (started && cancel) cancel(id->get<std::string>());
  }
  reply->resolve(nullptr);
}

bool CommandHandler::State::choose(std::string_view command, const Json& args, const ReplyHandle& reply,
                                   std::function<void(std::string path)> chosen) {
  if (!choose_save_path) {
    reply->reject(std::string(command) + ": this window has no save dialog");
    return false;
  }
  // Only a name is offered to the dialog: whatever folders the page put before it are dropped.
  std::string suggested = args.find("name")->get<std::string>();
  suggested.erase(0, suggested.find_last_of('/') + 1);
  choose_save_path(std::move(suggested), [reply, chosen = std::move(chosen)](std::optional<std::string> path) {
    if (!path) {
      reply->resolve("cancelled");
      return;
    }
    chosen(std::move(*path));
  });
  return true;
}

void CommandHandler::State::run_save_file(Json args, const ReplyHandle& reply) {
  const auto name = args.is_object() ? args.find("name") : args.end();
  const auto contents = args.is_object() ? args.find("contents") : args.end();
  if (!args.is_object() || name == args.end() || !name->is_string() || contents == args.end() || !contents->is_string()) {
    reply->reject("invalid args for command `native_save_file`: expected an object with a text `name` and `contents`");
    return;
  }
  auto text = std::make_shared<std::string>(std::move(contents->get_ref<std::string&>()));
  choose(kSaveFileCommand, args, reply, [self = shared_from_this(), text, reply](std::string path) {
    self->pool.post([text, reply, path = std::move(path)] {
      if (auto failure = write_file_replacing(path, *text)) {
        reply->reject("The file was not saved: " + *failure);
      } else {
        reply->resolve("saved");
      }
    });
  });
}

void CommandHandler::State::run_save_begin(const Json& args, const ReplyHandle& reply) {
  const auto name = args.is_object() ? args.find("name") : args.end();
  if (!args.is_object() || name == args.end() || !name->is_string()) {
    reply->reject("invalid args for command `native_save_begin`: expected an object with a text `name`");
    return;
  }
  choose(kSaveBeginCommand, args, reply, [self = shared_from_this(), reply](std::string path) {
    self->pool.post([self, reply, path = std::move(path)] {
      auto opened = ReplacingFile::open(path);
      if (auto* failure = std::get_if<std::string>(&opened)) {
        reply->reject("The file was not saved: " + *failure);
        return;
      }
      auto save = std::make_shared<SaveInPieces>();
      save->file.emplace(std::move(std::get<ReplacingFile>(opened)));
      std::string id;
      {
        std::lock_guard lock(self->mutex);
        id = "save-" + std::to_string(++self->last_save);
        self->saves.emplace(id, std::move(save));
      }
      reply->resolve(Json{{"id", id}});
    });
  });
}

void CommandHandler::State::run_save_piece(std::string_view command, Json args, const ReplyHandle& reply) {
  const bool append = command == kSaveAppendCommand;
  const auto id = args.is_object() ? args.find("id") : args.end();
  const auto chunk = args.is_object() && append ? args.find("chunk") : args.end();
  if (!args.is_object() || id == args.end() || !id->is_string() || (append && (chunk == args.end() || !chunk->is_string()))) {
    reply->reject("invalid args for command `" + std::string(command) + "`: expected an object with a text `id`" +
                  (append ? " and `chunk`" : ""));
    return;
  }
  std::shared_ptr<SaveInPieces> save;
  {
    std::lock_guard lock(mutex);
    const auto found = saves.find(id->get_ref<const std::string&>());
    if (found != saves.end()) {
      save = found->second;
      if (!append) saves.erase(found);  // finish and abort end it
    }
  }
  if (!save) {
    if (command == kSaveAbortCommand) {
      reply->resolve(nullptr);  // ended already: nothing to drop
    } else {
      reply->reject("The file was not saved: the save " + id->dump() + " is not in progress");
    }
    return;
  }
  std::string text = append ? std::move(chunk->get_ref<std::string&>()) : std::string();
  pool.post([self = shared_from_this(), save, reply, command, text = std::move(text), id = id->get<std::string>()] {
    std::lock_guard lock(save->mutex);
    if (!save->file) {
      reply->reject("The file was not saved: an earlier part of it failed");
      return;
    }
    if (command == kSaveAbortCommand) {
      save->file.reset();
      reply->resolve(nullptr);
      return;
    }
    if (command == kSaveFinishCommand) {
      auto failure = save->file->commit();
      save->file.reset();
      if (failure) {
        reply->reject("The file was not saved: " + *failure);
      } else {
        reply->resolve("saved");
      }
      return;
    }
    if (auto failure = save->file->append(text)) {
      save->file.reset();  // the temporary is removed; the page is told why
      {
        std::lock_guard handler_lock(self->mutex);
        self->saves.erase(id);
      }
      reply->reject("The file was not saved: " + *failure);
      return;
    }
    reply->resolve(nullptr);
  });
}

CommandHandler::CommandHandler(WorkerPool& pool, AsyncFetch fetch, AsyncCancel cancel, ChooseSavePath choose_save_path,
                               Keyring keyring)
    : state_(std::make_shared<State>(pool, std::move(fetch), std::move(cancel), std::move(choose_save_path),
                                     std::move(keyring))) {}

bool CommandHandler::dispatch(Invocation invocation) {
  // Byte for byte: no case folding, no trimming.
  const std::string_view name = invocation.command;
  if (name == kCancelCommand) {
    state_->run_cancel(invocation.args, invocation.reply);
    return true;
  }
  if (name == kSaveFileCommand) {
    state_->run_save_file(std::move(invocation.args), invocation.reply);
    return true;
  }
  if (name == kSaveBeginCommand) {
    state_->run_save_begin(invocation.args, invocation.reply);
    return true;
  }
  // The piece's task keeps the command's name: the constant's, which outlives it.
  for (const std::string_view piece : {kSaveAppendCommand, kSaveFinishCommand, kSaveAbortCommand}) {
    if (name == piece) {
      state_->run_save_piece(piece, std::move(invocation.args), invocation.reply);
      return true;
    }
  }
  if (dispatch_secret_command(state_->keyring, state_->pool, invocation)) return true;
  if (name != kFetchCommand) return false;
  auto pending = std::make_shared<PendingReply>(std::move(invocation.reply));
  std::string id = request_id(invocation.args);
  auto entry = std::make_shared<Running>(Running{pending});
  {
    // Every fetch is registered, so that end_page() finds it; one without an id of the page's gets one the
    // page cannot name (page ids are what the page sends; these start with a control character).
    std::lock_guard lock(state_->mutex);
    if (id.empty()) id = std::string("\x01") + "fetch-" + std::to_string(++state_->last_fetch);
    if (!state_->running.emplace(id, entry).second) {
      pending->reject("native_http_fetch: the request id " + Json(id).dump() + " is already in use");
      return true;
    }
  }
  state_->pool.post([state = state_, args = std::move(invocation.args), pending, id = std::move(id), entry] {
    state->run_fetch(args, pending, id, entry);
  });
  return true;
}

void CommandHandler::end_page() { state_->end_page(); }

void CommandHandler::handle(Invocation invocation) {
  ReplyHandle reply = invocation.reply;
  std::string name = invocation.command;
  if (!dispatch(std::move(invocation)) && reply) reply->reject("Command " + name + " not found");
}

}  // namespace kestrin
