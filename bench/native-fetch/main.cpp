// Benchmark of native_http_fetch (build/cmake/bench_native_fetch, or `npm run bench:native-fetch`).
//
// 1. Overhead: N sequential native_http_fetch calls (default 1,000) against N bare libcurl requests, each with
//    a fresh easy handle and curl_easy_perform, with the same URL and the same options, all against a local
//    cpp-httplib server in this process. Prints both times and their ratio; the target is a ratio of at most
//    1.2. The two kinds alternate request by request; of several rounds the least disturbed (smallest) total
//    of each is used, and the per-request median and tail are printed beside it. The library linked here is
//    compiled with optimisation whatever the build type (see http.cmake), as libcurl itself is, so that a
//    Debug tree (the default of scripts/build.sh) measures the design rather than unoptimised C++.
//    native_http_fetch drives its transfer loop on the calling thread; for comparison, the same requests
//    through an HttpRuntime (its thread and back, the program's path) are timed too.
// 2. Concurrency: C calls at once (default 200) through one HttpRuntime; prints the time and the process's
//    thread count before and at its peak (sampled in every completion callback, while the other calls are
//    still in flight).
//
// Options: --calls N, --rounds R (default 5), --concurrent C, --check (exit status 1 when the ratio target
// is missed).
#include <curl/curl.h>
#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_ca_bundle.hpp"
#include "native_http_fetch.hpp"

#ifndef KESTRIN_BUILD_TYPE
#define KESTRIN_BUILD_TYPE ""
#endif

namespace {

using Clock = std::chrono::steady_clock;

int thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

std::size_t keep_header(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(data, size * count);
  return size * count;
}

/// One request with plain libcurl: a fresh easy handle with the options native_http_fetch sets.
bool bare_request(const std::string& url, const curl_slist* headers) {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return false;
  std::string body;
  std::vector<std::string> header_lines;
  const std::string_view ca = kestrin::http::embedded_ca_bundle();
  curl_blob blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_NOCOPY};
  char* const none = nullptr;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT32_MAX));
  curl_easy_setopt(easy, CURLOPT_CAINFO, none);
  curl_easy_setopt(easy, CURLOPT_CAPATH, none);
  curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, none);
  curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, none);
  if (url.rfind("https:", 0) == 0) curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);  // as native_http_fetch does
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, keep_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &header_lines);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
  const CURLcode result = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  return result == CURLE_OK && status == 200 && !body.empty();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int calls = 1000;
  int rounds = 5;
  int concurrent = 200;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--calls" && i + 1 < argc) {
      calls = std::atoi(argv[++i]);
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--concurrent" && i + 1 < argc) {
      concurrent = std::atoi(argv[++i]);
    } else if (arg == "--check") {
      check = true;
    } else {
      std::fprintf(stderr, "usage: %s [--calls N] [--rounds R] [--concurrent C] [--check]\n", argv[0]);
      return 2;
    }
  }
  if (calls < 1 || rounds < 1 || concurrent < 1) {
    std::fprintf(stderr, "--calls, --rounds and --concurrent must be positive\n");
    return 2;
  }
  kestrin::http_global_init();

  httplib::Server server;
  const std::string reply = R"({"hostname":"http://[::]:8080","modules":{},"version":"1.25.0"})";
  server.Get("/v1/meta",
             [&](const httplib::Request&, httplib::Response& res) { res.set_content(reply, "application/json"); });
  // cpp-httplib 0.11 listens with a backlog of 5, so a burst of connections would wait for SYN retries
  // (a second each); the listening socket is taken here and given a longer queue after binding.
  int listening_socket = -1;
  server.set_socket_options([&listening_socket](socket_t sock) {
    httplib::default_socket_options(sock);
    listening_socket = sock;
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (listening_socket >= 0) ::listen(listening_socket, 1024);
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/v1/meta";

  curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
  headers = curl_slist_append(headers, "Expect:");
  const kestrin::NativeHttpRequest request{url, "GET", {}, std::nullopt};

  int failures = 0;
  const auto time_native = [&] {
    const auto start = Clock::now();
    const auto response = kestrin::native_http_fetch(request);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (response.status != 200 || response.body != reply) ++failures;
    return us;
  };
  const auto time_bare = [&] {
    const auto start = Clock::now();
    const bool ok = bare_request(url, headers);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (!ok) ++failures;
    return us;
  };

  // Warm-up (also starts the shared runtime of native_http_fetch).
  for (int i = 0; i < 50; ++i) {
    time_native();
    time_bare();
  }

  // The two kinds alternate request by request (and which goes first alternates too), so that the machine's
  // hiccups fall on both alike.
  std::vector<double> native_totals;
  std::vector<double> bare_totals;
  std::vector<double> native_each;
  std::vector<double> bare_each;
  for (int round = 0; round < rounds; ++round) {
    double native_total = 0;
    double bare_total = 0;
    for (int i = 0; i < calls; ++i) {
      double native_us = 0;
      double bare_us = 0;
      if ((i + round) % 2 == 0) {
        native_us = time_native();
        bare_us = time_bare();
      } else {
        bare_us = time_bare();
        native_us = time_native();
      }
      native_total += native_us;
      bare_total += bare_us;
      native_each.push_back(native_us);
      bare_each.push_back(bare_us);
    }
    native_totals.push_back(native_total / 1000.0);
    bare_totals.push_back(bare_total / 1000.0);
  }
  // The least disturbed round of each: on a shared machine a few requests of a round can stall for tens
  // of milliseconds (on both sides alike), which would swamp the difference being measured.
  const double native_ms = *std::min_element(native_totals.begin(), native_totals.end());
  const double bare_ms = *std::min_element(bare_totals.begin(), bare_totals.end());
  const double ratio = native_ms / bare_ms;
  const std::string build_type = KESTRIN_BUILD_TYPE;
  std::printf("build type %s; native_http_fetch compiled with optimisation for this benchmark\n",
              build_type.empty() ? "(none)" : build_type.c_str());
  std::printf("native_http_fetch vs bare libcurl: %d sequential requests each, to %s (best of %d rounds)\n", calls,
              url.c_str(), rounds);
  std::printf("  native_http_fetch  %8.1f ms   (per request: median %6.1f us, p99 %7.1f us, max %8.1f us)\n", native_ms,
              median(native_each), percentile(native_each, 0.99), percentile(native_each, 1.0));
  std::printf("  bare libcurl       %8.1f ms   (per request: median %6.1f us, p99 %7.1f us, max %8.1f us)\n", bare_ms,
              median(bare_each), percentile(bare_each, 0.99), percentile(bare_each, 1.0));
  std::printf("  ratio              %8.3f      (target <= 1.2: %s; median requests: %.3f)\n", ratio,
              ratio <= 1.2 ? "met" : "MISSED", median(native_each) / median(bare_each));

  // For comparison, the path the program takes: HttpRuntime::fetch, whose thread runs the request and hands
  // the result back. Each request crosses threads twice, which costs most where threads wake slowly (an idle
  // virtual machine). Not part of the target.
  {
    kestrin::HttpRuntime runtime;
    std::mutex mutex;
    std::condition_variable answered;
    const auto time_runtime = [&] {
      bool done = false;
      const auto start = Clock::now();
      runtime.fetch(request, [&](kestrin::NativeHttpResponse response) {
        if (response.status != 200 || response.body != reply) ++failures;  // only this thread writes it now
        std::lock_guard lock(mutex);
        done = true;
        answered.notify_one();
      });
      std::unique_lock lock(mutex);
      answered.wait(lock, [&] { return done; });
      return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    for (int i = 0; i < 50; ++i) time_runtime();
    std::vector<double> runtime_each;
    std::vector<double> bare_again;
    for (int i = 0; i < calls; ++i) {
      runtime_each.push_back(time_runtime());
      bare_again.push_back(time_bare());
    }
    std::printf(
        "  through HttpRuntime::fetch (the program's path: its thread and back), per request: median %.1f us"
        " against %.1f us bare (%.3f)\n",
        median(runtime_each), median(bare_again), median(runtime_each) / median(bare_again));
  }

  // Concurrency.
  {
    kestrin::HttpRuntime runtime;
    const int before = thread_count();
    std::atomic<int> peak{before};
    std::mutex mutex;
    std::condition_variable all_done;
    int done = 0;
    int wrong = 0;
    const auto start = Clock::now();
    for (int i = 0; i < concurrent; ++i) {
      runtime.fetch(request, [&](kestrin::NativeHttpResponse response) {
        const int now = thread_count();
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        std::lock_guard lock(mutex);
        if (response.status != 200 || response.body != reply) ++wrong;
        ++done;
        all_done.notify_all();
      });
    }
    std::unique_lock lock(mutex);
    all_done.wait(lock, [&] { return done == concurrent; });
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    failures += wrong;
    std::printf("concurrency: %d calls at once through one HttpRuntime: %.1f ms, %d wrong\n", concurrent, ms, wrong);
    std::printf("  process threads: %d before (main, server's listener and worker pool, runtime), peak %d\n", before,
                peak.load());
  }

  curl_slist_free_all(headers);
  server.stop();
  listener.join();
  if (failures > 0) {
    std::printf("%d requests failed\n", failures);
    return 1;
  }
  return check && ratio > 1.2 ? 1 : 0;
}
