#include "commands.hpp"

#include <atomic>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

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

  void resolve(Json result) {
    if (claim()) reply_->resolve(std::move(result));
  }
  void reject(std::string message) {
    if (claim()) reply_->reject(std::move(message));
  }

 private:
  bool claim() { return !answered_.exchange(true) && reply_ != nullptr; }
  ReplyHandle reply_;
  std::atomic<bool> answered_{false};
};

void run_fetch_command(const Json& args, ReplyHandle reply, const AsyncFetch& fetch) {
  auto pending = std::make_shared<PendingReply>(std::move(reply));
  try {
    auto argument = read_request_argument(args);
    if (auto* rejection = std::get_if<std::string>(&argument)) {
      pending->reject(std::move(*rejection));
      return;
    }
    fetch(std::move(std::get<NativeHttpRequest>(argument)), [pending](NativeHttpResponse response) {
      try {
        pending->resolve(to_json(response));
      } catch (const std::exception& e) {
        pending->reject(std::string("native_http_fetch failed: ") + e.what());
      }
    });
  } catch (const std::exception& e) {
    pending->reject(std::string("native_http_fetch failed: ") + e.what());
  } catch (...) {
    pending->reject("native_http_fetch failed");
  }
}

}  // namespace

bool dispatch_command(Invocation invocation, WorkerPool& pool, const AsyncFetch& fetch) {
  // Byte for byte: no case folding, no trimming.
  if (std::string_view(invocation.command) != std::string_view(kFetchCommand)) return false;
  pool.post([args = std::move(invocation.args), reply = std::move(invocation.reply), fetch] {
    run_fetch_command(args, reply, fetch);
  });
  return true;
}

void handle_invocation(Invocation invocation, WorkerPool& pool, const AsyncFetch& fetch) {
  ReplyHandle reply = invocation.reply;
  std::string name = invocation.command;
  if (!dispatch_command(std::move(invocation), pool, fetch) && reply) {
    reply->reject("Command " + name + " not found");
  }
}

}  // namespace kestrin
