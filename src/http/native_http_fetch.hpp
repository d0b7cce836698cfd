// native_http_fetch: one HTTP request with the native client, the whole reply as one record.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "records.hpp"

namespace kestrin {

/// Initialises libcurl for the process (curl_global_init), once; later calls do nothing. Call it from
/// main() before any other thread starts. HttpRuntime and native_http_fetch call it too, as a safety net.
void http_global_init();

/// How long a request may wait without progress, and whom it trusts beside the CA list compiled in. There
/// is no overall time limit: a long import may take minutes, as long as data moves.
struct TransferSettings {
  /// Connecting (TCP and TLS handshake) must be done within this time.
  long connect_timeout_ms = 30'000;
  /// A transfer that moves less than 1 byte per second for this long is stopped (a server that accepted the
  /// connection and never answers, a connection that silently went away).
  long low_speed_seconds = 60;
  /// TCP keepalive: probes after this idle time, and between probes; a peer that vanished is noticed.
  long keepalive_seconds = 60;
  /// The system's certificate store (a hashed folder of CA certificates), trusted as the system's other
  /// programs trust it; empty: not used.
  std::string system_ca_path = "/etc/ssl/certs";
  /// All reply bodies being received at once, in bytes (a body announced by its length counts from its
  /// start): a request that would go past it fails with a message naming the budget.
  std::uint64_t body_budget = std::uint64_t{2} << 30;  // 2 GiB
  /// Transfers connected at once; more wait for one of them to end.
  long max_transfers = 256;
};

/// Runs requests concurrently without a thread per request (one transfer loop), each with a client
/// of its own: no connection, DNS or TLS session is shared between calls.
///
/// Threads: the runtime owns exactly one thread, which runs libcurl's multi interface for every request.
/// Resolving a host name adds a short-lived thread inside libcurl; at most kMaxNameResolutions hops resolve
/// at a time (the others wait their turn), so the process never has more than 1 + kMaxNameResolutions
/// threads for any number of requests.
/// `fetch` may be called from any thread, also from inside a `done` callback. Each `done` runs on the
/// runtime's thread, so it must return quickly (hand the result over; do not block on other requests).
/// The runtime must not be destroyed from its own thread (from inside `done`).
class HttpRuntime {
 public:
  /// Requests that may be resolving a host name at the same time (requests to an IP address never wait).
  static constexpr int kMaxNameResolutions = 8;

  explicit HttpRuntime(TransferSettings settings = {});
  /// Ends the transfer loop: requests still running, and requests started while it ends, complete with
  /// the failure record ("error sending request for url (...)", or "builder error" for an invalid one);
  /// every `done` has run when the destructor returns.
  ~HttpRuntime();
  HttpRuntime(const HttpRuntime&) = delete;
  HttpRuntime& operator=(const HttpRuntime&) = delete;

  /// Starts a request; `done` runs once on the runtime's thread with the result.
  void fetch(NativeHttpRequest request, std::function<void(NativeHttpResponse)> done);

  /// Abandons the request started with this id (NativeHttpRequest::id) if it is still running: its
  /// connection, easy handle, name-resolution place and buffers are released, and its `done` runs with the
  /// failure "request cancelled for url (...)". An unknown or finished id, or an empty one, changes nothing.
  /// Requests and cancellations are handled in the order they are given, so a cancel given after a fetch
  /// always finds it.
  void cancel(std::string id);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// The same request, waiting for its result (for tests and benchmarks). It runs a temporary transfer loop
/// on the calling thread: the code HttpRuntime runs on its own thread, with its own libcurl multi handle,
/// so it behaves the same, starts no thread and waits on none. Any thread may call it, also a `done`
/// callback (which then holds up its runtime until the call returns).
NativeHttpResponse native_http_fetch(const NativeHttpRequest& request, const TransferSettings& settings = {});

/// The standard reason phrase of an HTTP status; empty when the code has none. The IANA registry's codes
/// with their commonly used names ("OK", "No Content", "Not Found", "Payload Too Large", "Unprocessable
/// Entity", "I'm a teapot"); the table and its choices are in http_reason_phrase.cpp.
std::string_view reason_phrase(int status);

/// Bytes as UTF-8 text, each invalid sequence (maximal subpart, as the WHATWG decoder does) replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace kestrin
