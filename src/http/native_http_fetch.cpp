// native_http_fetch over libcurl.
//
// A TransferLoop owns a libcurl multi handle and the requests in it; every request (every redirect hop)
// gets an easy handle of its own that is set up from scratch and dropped when the hop ends. Nothing is
// shared between requests: no share handle, a fresh connection that is closed afterwards
// (CURLOPT_FRESH_CONNECT, CURLOPT_FORBID_REUSE), no DNS cache (CURLOPT_DNS_CACHE_TIMEOUT 0) and no TLS
// session cache. An HttpRuntime drives one loop on a thread of its own; native_http_fetch drives a
// temporary one on the calling thread.
//
// Redirects are followed here rather than by libcurl (CURLOPT_FOLLOWLOCATION stays off) so that
//  - the credential headers are not sent on to another origin (libcurl would only drop Authorization, and
//    only for another host name),
//  - the proxy is chosen again for every hop from that hop's scheme (libcurl applies one CURLOPT_PROXY to
//    every hop),
//  - only the final reply's headers are collected, and the redirect limit gives its own message.
// The method rules are those of browsers and libcurl (see apply_redirect_method).
//
// The {url} of a failure message is the normalised URL (see http_url.hpp) of the hop concerned: for a
// sending failure the hop that failed; for a redirect failure the hop whose reply was the redirect not
// followed (the eleventh in a row, or one to a scheme other than http/https), as the page expects it worded.
//
// Threads: libcurl resolves a host name on a thread of its own (its threaded resolver), one per connection
// being resolved; 200 requests to a named host at once would start about 200 such threads. So at most
// kMaxResolving hops resolve a name at a time: the others wait, not yet handed to libcurl, until one of those
// has resolved (libcurl then opens its socket through CURLOPT_OPENSOCKETFUNCTION) or ended. Hops to an IP
// address resolve nothing and never wait.
//
// Other choices:
//  - HEAD is sent without a body even when the record has one (libcurl's CURLOPT_NOBODY; browsers refuse a
//    HEAD with a body outright).
//  - No request waits forever, but none is cut off while data moves: a connect timeout, TCP keepalive and a
//    low-speed limit (TransferSettings); there is no overall time limit. Either limit fails the request
//    with "request timed out for url (...)".
//  - Limits beside each request's own (max_body_bytes): a budget for the bodies of all transfers of a loop
//    together, and a cap on the transfers connected at once (TransferSettings).
//  - Trust: the CA list compiled in, the system's store (a CA folder, TransferSettings::system_ca_path) and
//    a CA file the request names (a company's own CA). A certificate none of them vouches for fails with
//    "certificate not trusted: {reason} for url (...)", the reason being OpenSSL's.
//  - A redirect from https to http is refused: following it would send the request (a 307/308 with its
//    body) in clear text.
//  - The body is read into one buffer that never grows past the request's limit (max_body_bytes): with a
//    Content-Length it is allocated once at that size, and a reply that announces more than the limit is
//    refused before its first byte is kept (see on_body for the growth without a length). Past the limit the transfer stops and the request fails with a
//    message naming the limit. A body that ends early (connection closed or reset, a bad chunk) fails with
//    its own message, as does one for which memory runs out; none is reported as a success.
//  - A request with an id can be cancelled: its hop leaves the multi handle at once (socket, easy handle,
//    name-resolution place and buffers released) and its `done` runs with the cancellation failure.
//  - A developer build with -DKESTRIN_HTTP_TRACE prints libcurl's reason for each failure to stderr (the
//    failure messages themselves never include it).
#include "native_http_fetch.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "http_ca_bundle.hpp"
#include "http_proxy.hpp"
#include "http_request.hpp"
#include "http_response_head.hpp"
#include "http_text.hpp"
#include "http_url.hpp"

// CURLOPT_PROTOCOLS_STR and CURLOPT_REDIR_PROTOCOLS_STR came with libcurl 7.85.0; CURLOPT_CAINFO_BLOB
// (7.77.0), curl_multi_poll (7.66.0) and curl_multi_wakeup (7.68.0) are older.
#if LIBCURL_VERSION_NUM < 0x075500
#error "native_http_fetch needs libcurl 7.85.0 or later"
#endif

namespace kestrin {

namespace {

using http::ParsedUrl;
using http::PreparedRequest;

/// How long the transfer loop sleeps at most when nothing happens; libcurl's own timers and
/// curl_multi_wakeup end the wait earlier.
constexpr int kPollTimeoutMs = 1000;

/// Hops that may be resolving a host name at the same time (each such resolution is a thread in libcurl).
constexpr int kMaxResolving = HttpRuntime::kMaxNameResolutions;

/// An IPv4 address, or an IPv6 address in brackets as URLs write it: nothing to resolve.
bool is_ip_literal(const std::string& host) {
  unsigned char address[sizeof(in6_addr)];
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string inner = host.substr(1, host.size() - 2);
    return inet_pton(AF_INET6, inner.substr(0, inner.find('%')).c_str(), address) == 1;
  }
  return inet_pton(AF_INET, host.c_str(), address) == 1;
}

/// Whether connecting for this hop may resolve a name: the URL's host, or the proxy's when there is one.
bool may_resolve_a_name(const http::ParsedUrl& url, const std::string& proxy) {
  if (!is_ip_literal(url.host)) return true;
  if (proxy.empty()) return false;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  char* host = nullptr;
  if (!parsed ||
      curl_url_set(parsed.get(), CURLUPART_URL, proxy.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) !=
          CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    return true;
  }
  const bool literal = is_ip_literal(host);
  curl_free(host);
  return !literal;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

NativeHttpResponse failure(std::string message) {
  NativeHttpResponse response;
  response.error = std::move(message);
  return response;
}

std::string sending_error(const std::string& url) { return "error sending request for url (" + url + ")"; }
std::string redirect_error(const std::string& url) { return "error following redirect for url (" + url + ")"; }
std::string reading_error(const std::string& url) { return "error reading a body from connection for url (" + url + ")"; }
std::string cancelled_error(const std::string& url) { return "request cancelled for url (" + url + ")"; }
std::string timed_out_error(const std::string& url) { return "request timed out for url (" + url + ")"; }
std::string downgrade_error(const std::string& url) {
  return "redirect from https to http refused for url (" + url + ")";
}
/// OpenSSL's reason, without libcurl's preface ("SSL certificate problem: unable to get local issuer
/// certificate" gives "unable to get local issuer certificate").
std::string untrusted_error(std::string reason, const std::string& url) {
  constexpr std::string_view kPreface = "SSL certificate problem: ";
  if (reason.starts_with(kPreface)) reason.erase(0, kPreface.size());
  if (reason.empty()) reason = "the certificate could not be verified";
  return "certificate not trusted: " + reason + " for url (" + url + ")";
}

/// A byte count as people read limits: "128 MiB", "1 GiB", "64 KiB", or "1000 bytes".
std::string size_text(std::uint64_t bytes) {
  constexpr std::pair<std::uint64_t, const char*> kUnits[] = {{1ULL << 30, "GiB"}, {1ULL << 20, "MiB"}, {1ULL << 10, "KiB"}};
  for (const auto& [unit, name] : kUnits) {
    if (bytes >= unit && bytes % unit == 0) return std::to_string(bytes / unit) + " " + name;
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string over_budget_error(std::uint64_t budget, const std::string& url) {
  return "reply bodies received at once exceed the budget of " + size_text(budget) + " for url (" + url + ")";
}

std::string too_large_error(std::uint64_t limit, const std::string& url) {
  return "reply body larger than the limit of " + size_text(limit) + " for url (" + url + ")";
}

// The program writes no log and reads no environment of its own; a developer build with
// -DKESTRIN_HTTP_TRACE prints libcurl's reason for each failure to stderr.
void trace([[maybe_unused]] const std::string& href, [[maybe_unused]] const char* what) {
#ifdef KESTRIN_HTTP_TRACE
  std::fprintf(stderr, "native_http_fetch: %s: %s\n", href.c_str(), what);
#endif
}

}  // namespace

void http_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

/// The transfers of one libcurl multi handle, driven by one thread at a time: an HttpRuntime's own thread,
/// or the calling thread for native_http_fetch. Both run this same code.
class TransferLoop {
 public:
  using Done = std::function<void(NativeHttpResponse)>;

  /// Throws std::runtime_error when libcurl cannot make a multi handle.
  explicit TransferLoop(TransferSettings settings);
  /// Requests still in flight complete with the failure record.
  ~TransferLoop();
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  /// Starts a request; `done` runs once, from begin() itself when the request is refused at once, otherwise
  /// from a later step() or fail_all().
  void begin(NativeHttpRequest request, Done done);
  /// Lets libcurl work on every transfer, and completes or follows on those that ended.
  void step();
  /// Sleeps until a transfer needs attention, wakeup() is called, or `timeout_ms` has passed.
  void wait(int timeout_ms) { curl_multi_poll(multi_, nullptr, 0, timeout_ms, nullptr); }
  /// Ends a wait() early; may be called from any thread.
  void wakeup() { curl_multi_wakeup(multi_); }
  /// Completes every request in flight with the failure record.
  void fail_all();
  /// Abandons the request in flight with this id, if any: its `done` runs now with the cancellation failure.
  void cancel(const std::string& id);
  /// The failure record for a request that is not started at all (its loop is ending).
  static void refuse(NativeHttpRequest request, Done done);

 private:
  /// One request, from its start to its result, over all its redirect hops.
  struct Transfer {
    Done done;
    PreparedRequest request;  // what the current hop sends
    int redirects = 0;
    // The hop in flight.
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, HeaderListDeleter> header_list;
    bool in_multi = false;
    bool waiting_to_resolve = false;  // in `waiting_`, not yet in the multi handle
    bool queued = false;              // in `queued_`: past the cap on transfers
    bool needs_name = false;          // connecting may resolve a host name
    bool resolving = false;           // holds one of the kMaxResolving places
    TransferLoop* loop = nullptr;
    http::ResponseHeadReader head;
    std::string body;
    bool body_started = false;    // the hop's first body bytes have arrived
    bool body_too_large = false;  // past max_body_bytes (or announced so)
    bool body_failed = false;     // out of memory while keeping it
    bool over_budget = false;     // the loop's body budget is spent
    std::uint64_t charged = 0;    // of the loop's body budget
    std::string ca_bundle;        // the compiled-in list and the request's CA file, when it names one
    char error[CURL_ERROR_SIZE] = {};
  };

  bool start_hop(Transfer& transfer);
  void finish_hop(Transfer* transfer, CURLcode result);
  void release_hop(Transfer& transfer);
  bool add_to_multi(Transfer& transfer);
  /// Hands a set-up hop to libcurl, or to the hops waiting to resolve a name.
  bool place(Transfer& transfer);
  void admit_waiting();
  void stop_resolving(Transfer& transfer);
  void complete(Transfer* transfer, NativeHttpResponse response);

  static void deliver(Done& done, NativeHttpResponse response);
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user);
  static curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address);

  /// Charges the transfer's body up to `bytes` to the budget; false when the budget does not allow it.
  bool charge(Transfer& transfer, std::uint64_t bytes);
  void discharge(Transfer& transfer);

  CURLM* multi_ = nullptr;
  TransferSettings settings_;
  std::uint64_t held_ = 0;  // bytes of the budget charged by all transfers
  /// Requests in flight, and those with an id by their id.
  std::unordered_map<Transfer*, std::unique_ptr<Transfer>> active_;
  std::unordered_map<std::string, Transfer*> by_id_;
  /// Hops resolving a name now, and hops waiting for a place to do so (oldest first).
  int resolving_ = 0;
  std::deque<Transfer*> waiting_;
  /// Hops in the multi handle, and hops set up but waiting for a place under the cap (oldest first).
  long in_multi_count_ = 0;
  std::deque<Transfer*> queued_;
};

void TransferLoop::deliver(Done& done, NativeHttpResponse response) {
  if (!done) return;
  try {
    done(std::move(response));
  } catch (const std::exception& e) {
    // A callback must not end the transfer loop (and with it every other request).
    std::fprintf(stderr, "native_http_fetch: a completion callback threw: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "native_http_fetch: a completion callback threw\n");
  }
}

std::size_t TransferLoop::on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  try {
    transfer.head.feed(std::string_view(data, length));
  } catch (...) {  // out of memory: end the transfer (returning less than `length` aborts it)
    return 0;
  }
  return length;
}

std::size_t TransferLoop::on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer.body_failed || transfer.body_too_large || transfer.over_budget) return 0;
  const std::uint64_t limit = transfer.request.max_body_bytes;
  try {
    if (!transfer.body_started) {
      transfer.body_started = true;
      curl_off_t announced = -1;
      curl_easy_getinfo(transfer.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (announced > 0 && static_cast<std::uint64_t>(announced) > limit) {
        transfer.body_too_large = true;
        return 0;  // returning less than `length` ends the transfer
      }
      if (announced > 0 && !transfer.loop->charge(transfer, static_cast<std::uint64_t>(announced))) {
        transfer.over_budget = true;
        return 0;
      }
      if (announced > 0) transfer.body.reserve(static_cast<std::size_t>(announced));  // one allocation
    }
    if (!transfer.loop->charge(transfer, transfer.body.size() + length)) {
      transfer.over_budget = true;
      std::string().swap(transfer.body);
      return 0;
    }
    if (length > limit - transfer.body.size()) {
      transfer.body_too_large = true;
      std::string().swap(transfer.body);
      return 0;
    }
    const std::size_t needed = transfer.body.size() + length;
    if (needed > transfer.body.capacity()) {
      // Doubling, as std::string would, but once past half the limit straight to the limit: so the buffer
      // is never copied when it holds more than half the limit, and the process never holds much more than
      // the limit (pages of the new buffer become resident only as they are written). Into a new string:
      // reserve() on this one would round a smaller step up to twice its capacity.
      std::uint64_t capacity = std::max<std::uint64_t>(transfer.body.capacity() * 2, needed);
      if (capacity > limit / 2) capacity = limit;
      std::string larger;
      larger.reserve(static_cast<std::size_t>(capacity));
      larger.append(transfer.body);
      transfer.body.swap(larger);
    }
    transfer.body.append(data, length);
  } catch (const std::exception&) {  // std::bad_alloc, std::length_error: the reply does not fit in memory
    transfer.body_failed = true;
    std::string().swap(transfer.body);
    return 0;
  }
  return length;
}

bool TransferLoop::charge(Transfer& transfer, std::uint64_t bytes) {
  if (bytes <= transfer.charged) return true;
  const std::uint64_t extra = bytes - transfer.charged;
  if (extra > settings_.body_budget - held_) return false;
  held_ += extra;
  transfer.charged = bytes;
  return true;
}

void TransferLoop::discharge(Transfer& transfer) {
  held_ -= transfer.charged;
  transfer.charged = 0;
}

curl_socket_t TransferLoop::on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& transfer = *static_cast<Transfer*>(user);
  // The name is resolved: give the place to a waiting hop (it is handed to libcurl after this perform call;
  // the multi_ handle must not be changed from inside a callback).
  transfer.loop->stop_resolving(transfer);
#ifdef SOCK_CLOEXEC
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
#else
  const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
  if (socket != CURL_SOCKET_BAD) ::fcntl(socket, F_SETFD, FD_CLOEXEC);
  return socket;
#endif
}

void TransferLoop::stop_resolving(Transfer& transfer) {
  if (!transfer.resolving) return;
  transfer.resolving = false;
  --resolving_;
}

bool TransferLoop::add_to_multi(Transfer& transfer) {
  if (curl_multi_add_handle(multi_, transfer.easy.get()) != CURLM_OK) return false;
  transfer.in_multi = true;
  ++in_multi_count_;
  return true;
}

void TransferLoop::admit_waiting() {
  while (resolving_ < kMaxResolving && !waiting_.empty()) {
    Transfer* transfer = waiting_.front();
    waiting_.pop_front();
    transfer->waiting_to_resolve = false;
    if (!add_to_multi(*transfer)) {
      release_hop(*transfer);
      complete(transfer, failure(sending_error(transfer->request.url.shown)));
      continue;
    }
    transfer->resolving = true;
    ++resolving_;
  }
  while (!queued_.empty() && in_multi_count_ + static_cast<long>(waiting_.size()) < settings_.max_transfers) {
    Transfer* transfer = queued_.front();
    queued_.pop_front();
    transfer->queued = false;
    if (!place(*transfer)) {
      release_hop(*transfer);
      complete(transfer, failure(sending_error(transfer->request.url.shown)));
    }
  }
}

bool TransferLoop::start_hop(Transfer& transfer) {
  transfer.head = {};
  std::string().swap(transfer.body);
  transfer.body_started = false;
  transfer.body_too_large = false;
  transfer.body_failed = false;
  transfer.over_budget = false;
  discharge(transfer);
  transfer.error[0] = '\0';
  transfer.loop = this;
  transfer.easy.reset(curl_easy_init());
  if (!transfer.easy) return false;
  CURL* easy = transfer.easy.get();
  const PreparedRequest& request = transfer.request;

  std::unique_ptr<curl_slist, HeaderListDeleter> list;
  for (const auto& line : http::curl_header_lines(request.headers, request.body.has_value())) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (longer == nullptr) return false;
    static_cast<void>(list.release());
    list.reset(longer);
  }
  transfer.header_list = std::move(list);

  const http::ProxyChoice proxy = http::choose_proxy_from_environment(request.url.scheme);
  const std::string_view ca = transfer.ca_bundle.empty() ? http::embedded_ca_bundle() : transfer.ca_bundle;
  // CURL_BLOB_NOCOPY: the bundle is static data; libcurl copies only this small struct.
  curl_blob ca_blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_NOCOPY};

  bool ok = true;
  const auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
  char* const none = nullptr;
  set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));
  set(CURLOPT_URL, request.url.href.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);  // followed in finish_hop
  set(CURLOPT_MAXREDIRS, static_cast<long>(http::kMaxRedirects));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // No sharing with any other request.
  set(CURLOPT_FRESH_CONNECT, 1L);
  set(CURLOPT_FORBID_REUSE, 1L);
  set(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
  // No content decoding, and no Accept-Encoding (CURLOPT_ACCEPT_ENCODING stays unset).
  set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  set(CURLOPT_CONNECTTIMEOUT_MS, settings_.connect_timeout_ms);
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, settings_.low_speed_seconds);
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  set(CURLOPT_TCP_KEEPIDLE, settings_.keepalive_seconds);
  set(CURLOPT_TCP_KEEPINTVL, settings_.keepalive_seconds);
  // TLS: the compiled-in CA list (with the request's CA file) as a blob, and the system's store as a CA
  // folder, named explicitly (libcurl's and OpenSSL's defaults, and their environment variables, are not
  // used). A CA blob makes libcurl ignore CAINFO. The blob is handed over only where TLS can happen (an
  // https hop, a proxy that may be https), because libcurl copies it (about 200 kB) into every connection.
  const char* system_store = settings_.system_ca_path.empty() ? none : settings_.system_ca_path.c_str();
  set(CURLOPT_CAINFO, none);
  set(CURLOPT_CAPATH, system_store);
  set(CURLOPT_PROXY_CAINFO, none);
  set(CURLOPT_PROXY_CAPATH, system_store);
  if (request.url.scheme == "https") set(CURLOPT_CAINFO_BLOB, &ca_blob);
  if (!proxy.proxy.empty()) set(CURLOPT_PROXY_CAINFO_BLOB, &ca_blob);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  // Always set, so that libcurl reads no proxy variable itself; "" means a direct connection.
  set(CURLOPT_PROXY, proxy.proxy.c_str());
  set(CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's CONNECT reply is not the reply
  set(CURLOPT_HTTPHEADER, transfer.header_list.get());
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  set(CURLOPT_ERRORBUFFER, transfer.error);
  set(CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
  set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(&transfer));
  if (request.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else {
    if (request.body) {
      // As is, of any length (NUL bytes included); an empty text is an empty body (Content-Length: 0).
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
      set(CURLOPT_POSTFIELDS, request.body->data());
    }
    // With a body libcurl would send POST; the method is named explicitly (GET with a body stays GET).
    set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (!ok) return false;
  transfer.needs_name = may_resolve_a_name(request.url, proxy.proxy);
  if (in_multi_count_ + static_cast<long>(waiting_.size()) >= settings_.max_transfers) {
    transfer.queued = true;
    queued_.push_back(&transfer);
    return true;
  }
  return place(transfer);
}

bool TransferLoop::place(Transfer& transfer) {
  if (transfer.needs_name) {
    if (resolving_ >= kMaxResolving) {
      transfer.waiting_to_resolve = true;
      waiting_.push_back(&transfer);
      return true;
    }
    if (!add_to_multi(transfer)) return false;
    transfer.resolving = true;
    ++resolving_;
    return true;
  }
  return add_to_multi(transfer);
}

void TransferLoop::release_hop(Transfer& transfer) {
  if (transfer.easy && transfer.in_multi) curl_multi_remove_handle(multi_, transfer.easy.get());
  if (transfer.in_multi) --in_multi_count_;
  transfer.in_multi = false;
  if (transfer.queued) {
    std::erase(queued_, &transfer);
    transfer.queued = false;
  }
  stop_resolving(transfer);
  if (transfer.waiting_to_resolve) {
    std::erase(waiting_, &transfer);
    transfer.waiting_to_resolve = false;
  }
  transfer.easy.reset();
  transfer.header_list.reset();
}

void TransferLoop::complete(Transfer* transfer, NativeHttpResponse response) {
  discharge(*transfer);
  if (const auto found = by_id_.find(transfer->request.id); found != by_id_.end() && found->second == transfer) {
    by_id_.erase(found);
  }
  auto node = active_.extract(transfer);
  Done done = std::move(transfer->done);
  node = {};  // the transfer is gone from here on
  deliver(done, std::move(response));
}

void TransferLoop::begin(NativeHttpRequest request, Done done) {
  auto prepared = http::prepare_request(std::move(request));
  if (auto* message = std::get_if<std::string>(&prepared)) {
    deliver(done, failure(std::move(*message)));
    return;
  }
  auto owned = std::make_unique<Transfer>();
  Transfer* transfer = owned.get();
  transfer->done = std::move(done);
  transfer->request = std::get<PreparedRequest>(std::move(prepared));
  active_.emplace(transfer, std::move(owned));
  if (!transfer->request.id.empty()) by_id_[transfer->request.id] = transfer;  // the page keeps ids unique
  if (!transfer->request.ca_file.empty()) {
    // A CA blob makes libcurl ignore CAINFO, so the named file joins the compiled-in list in one blob,
    // read once for every hop of the request.
    std::ifstream in(transfer->request.ca_file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty()) {
      complete(transfer, failure("cannot read the CA file " + transfer->request.ca_file + " for url (" +
                                 transfer->request.url.shown + ")"));
      return;
    }
    transfer->ca_bundle = std::string(http::embedded_ca_bundle()) + "\n" + text.str();
  }
  if (!start_hop(*transfer)) {  // the client cannot be set up
    release_hop(*transfer);
    complete(transfer, failure("builder error"));
  }
}

void TransferLoop::finish_hop(Transfer* transfer, CURLcode result) {
  char* location = nullptr;
  std::string redirect_url;
  if (curl_easy_getinfo(transfer->easy.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
    redirect_url = location;  // libcurl resolves Location against the hop's URL even when not following
  }
  const std::string detail = transfer->error[0] != '\0' ? transfer->error : curl_easy_strerror(result);
  release_hop(*transfer);
  PreparedRequest& request = transfer->request;

  if (!transfer->head.complete()) {  // no reply: resolution, connection, TLS or transfer failed
    trace(request.url.shown, detail.c_str());
    if (result == CURLE_PEER_FAILED_VERIFICATION) {
      complete(transfer, failure(untrusted_error(transfer->error, request.url.shown)));
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
      complete(transfer, failure(timed_out_error(request.url.shown)));
    } else {
      complete(transfer, failure(sending_error(request.url.shown)));
    }
    return;
  }

  const int status = transfer->head.status();
  if (http::is_redirect_status(status) && !redirect_url.empty()) {
    if (transfer->redirects >= http::kMaxRedirects) {
      complete(transfer, failure(redirect_error(request.url.shown)));
      return;
    }
    ParsedUrl next = http::parse_url(redirect_url);
    if (next.kind != ParsedUrl::Kind::http) {  // e.g. Location: ftp://..., which browsers refuse too
      trace(request.url.shown, ("redirect to a URL that is not http(s): " + redirect_url).c_str());
      complete(transfer, failure(redirect_error(request.url.shown)));
      return;
    }
    if (request.url.scheme == "https" && next.scheme == "http") {
      complete(transfer, failure(downgrade_error(request.url.shown)));
      return;
    }
    ++transfer->redirects;
    http::apply_redirect_method(status, request.method, request.body, request.headers);
    if (!http::same_origin(request.url, next)) http::drop_credential_headers(request.headers);
    request.url = std::move(next);
    if (!start_hop(*transfer)) {
      release_hop(*transfer);
      complete(transfer, failure(sending_error(request.url.shown)));
    }
    return;
  }

  if (transfer->body_too_large) {
    complete(transfer, failure(too_large_error(request.max_body_bytes, request.url.shown)));
    return;
  }
  if (transfer->over_budget) {
    complete(transfer, failure(over_budget_error(settings_.body_budget, request.url.shown)));
    return;
  }
  if (result == CURLE_OPERATION_TIMEDOUT) {  // the body stalled
    complete(transfer, failure(timed_out_error(request.url.shown)));
    return;
  }
  if (result != CURLE_OK || transfer->body_failed) {  // the body ended early, or memory ran out
    trace(request.url.shown, transfer->body_failed ? "reply body too large for memory" : detail.c_str());
    complete(transfer, failure(reading_error(request.url.shown)));
    return;
  }
  NativeHttpResponse response;
  response.status = static_cast<std::uint16_t>(status);
  response.ok = status >= 200 && status <= 299;
  response.status_text = std::string(reason_phrase(status));
  response.headers = transfer->head.take_headers();
  try {
    response.body = http::decode_utf8_lossy_owned(std::move(transfer->body));
  } catch (const std::bad_alloc&) {  // only a body with invalid UTF-8 is copied
    complete(transfer, failure(reading_error(request.url.shown)));
    return;
  }
  complete(transfer, std::move(response));
}

void TransferLoop::fail_all() {
  while (!active_.empty()) {
    Transfer* transfer = active_.begin()->first;
    release_hop(*transfer);
    complete(transfer, failure(sending_error(transfer->request.url.shown)));
  }
}

void TransferLoop::cancel(const std::string& id) {
  const auto found = by_id_.find(id);
  if (id.empty() || found == by_id_.end()) return;  // finished already, or never started: nothing to do
  Transfer* transfer = found->second;
  release_hop(*transfer);
  complete(transfer, failure(cancelled_error(transfer->request.url.shown)));
}

void TransferLoop::refuse(NativeHttpRequest request, Done done) {
  auto prepared = http::prepare_request(std::move(request));
  if (auto* message = std::get_if<std::string>(&prepared)) {
    deliver(done, failure(std::move(*message)));
  } else {
    deliver(done, failure(sending_error(std::get<PreparedRequest>(prepared).url.shown)));
  }
}

void TransferLoop::step() {
  int running = 0;
  curl_multi_perform(multi_, &running);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    const CURLcode result = message->data.result;  // `message` is invalid once the handle is removed
    void* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    finish_hop(static_cast<Transfer*>(transfer), result);
  }
  admit_waiting();
}

TransferLoop::TransferLoop(TransferSettings settings) : settings_(std::move(settings)) {
  http_global_init();
  multi_ = curl_multi_init();
  if (multi_ == nullptr) throw std::runtime_error("native_http_fetch: curl_multi_init failed");
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
}

TransferLoop::~TransferLoop() {
  fail_all();
  curl_multi_cleanup(multi_);
}

}  // namespace

// --- HttpRuntime ---------------------------------------------------------------------------------------------

struct HttpRuntime::Impl {
  /// A request to start, or (with `cancel` set) the id of one to abandon; handled in the order given.
  struct Pending {
    NativeHttpRequest request;
    TransferLoop::Done done;
    std::optional<std::string> cancel;
  };

  explicit Impl(TransferSettings settings) : loop(std::move(settings)) {}

  TransferLoop loop;  // used by `thread` only, but for wakeup()
  std::thread thread;
  std::mutex mutex;
  std::vector<Pending> queue;  // guarded by mutex (a vector: an empty std::deque allocates, a vector does not)
  bool stopping = false;       // guarded by mutex

  void run();
};

void HttpRuntime::Impl::run() {
  for (;;) {
    std::vector<Pending> batch;
    bool stop = false;
    {
      std::lock_guard lock(mutex);
      batch.swap(queue);
      stop = stopping;
    }
    if (stop) {
      loop.fail_all();
      // Requests queued but not started, and those that completion callbacks start meanwhile.
      while (!batch.empty()) {
        for (auto& pending : batch) {
          if (!pending.cancel) TransferLoop::refuse(std::move(pending.request), std::move(pending.done));
        }
        batch.clear();
        std::lock_guard lock(mutex);
        batch.swap(queue);
      }
      return;
    }
    for (auto& pending : batch) {
      if (pending.cancel) {
        loop.cancel(*pending.cancel);
      } else {
        loop.begin(std::move(pending.request), std::move(pending.done));
      }
    }
    loop.step();
    loop.wait(kPollTimeoutMs);
  }
}

HttpRuntime::HttpRuntime(TransferSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

HttpRuntime::~HttpRuntime() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->loop.wakeup();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void HttpRuntime::fetch(NativeHttpRequest request, std::function<void(NativeHttpResponse)> done) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->queue.push_back({std::move(request), std::move(done), std::nullopt});
  }
  impl_->loop.wakeup();
}

void HttpRuntime::cancel(std::string id) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->queue.push_back({{}, {}, std::move(id)});
  }
  impl_->loop.wakeup();
}

// --- native_http_fetch ---------------------------------------------------------------------------------------

NativeHttpResponse native_http_fetch(const NativeHttpRequest& request, const TransferSettings& settings) {
  // A temporary transfer loop driven by the calling thread: the same code as HttpRuntime's, without a thread
  // to hand the request to and the result back from.
  std::optional<NativeHttpResponse> result;
  try {
    TransferLoop loop(settings);
    loop.begin(request, [&result](NativeHttpResponse response) { result = std::move(response); });
    while (!result) {
      loop.step();
      if (!result) loop.wait(kPollTimeoutMs);
    }
  } catch (const std::runtime_error&) {  // no multi handle: the client cannot be set up
    if (!result) result = failure("builder error");
  }
  return std::move(*result);
}

}  // namespace kestrin
