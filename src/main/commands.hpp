// The command handler: the page may invoke exactly one native command, native_http_fetch.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "records.hpp"
#include "worker_pool.hpp"

namespace kestrin {

/// The answer to one invocation from the page. Exactly one of the two is called, once, from any thread;
/// the window backend carries it back to the page on the main thread.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(nlohmann::ordered_json result) = 0;
  virtual void reject(std::string message) = 0;
};
using ReplyHandle = std::shared_ptr<Reply>;

struct Invocation {
  std::string command;
  nlohmann::ordered_json args;
  ReplyHandle reply;
};

/// Performs a request without blocking the caller; `done` runs once, on any thread, with the result.
using AsyncFetch = std::function<void(NativeHttpRequest request, std::function<void(NativeHttpResponse)> done)>;

inline constexpr const char* kFetchCommand = "native_http_fetch";

/// Reads the argument object of native_http_fetch (its key "request": an object, or an array of the
/// four fields in order). On failure, the text to reject the invocation with.
std::variant<NativeHttpRequest, std::string> read_request_argument(const nlohmann::ordered_json& args);

/// Starts native_http_fetch as a task on the pool when the name matches exactly and returns true at once;
/// returns false for any other name, leaving the invocation unanswered.
bool dispatch_command(Invocation invocation, WorkerPool& pool, const AsyncFetch& fetch);

/// What the bridge does with every invocation: dispatch it, and reject an unknown command with
/// "Command {name} not found".
void handle_invocation(Invocation invocation, WorkerPool& pool, const AsyncFetch& fetch);

}  // namespace kestrin
