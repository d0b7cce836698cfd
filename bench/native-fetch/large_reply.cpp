// Benchmark: a 100 MB reply through the native command into a script value, against bare libcurl reading
// it (build/cmake/bench_native_large_reply, or `npm run bench:native-large-reply`).
//
// A server process sends the reply (Content-Length, plain ASCII) on 127.0.0.1. Each measurement runs in a
// process of its own, so that its peak resident memory is its own:
//  - bare: one curl_easy_perform that appends the body to a std::string, as a plain client does;
//  - native: the program's path — CommandHandler and its worker pool, HttpRuntime, the reply handed over
//    as the GTK bridge does it (the record's JSON text without the body, and the body buffer), and on the
//    waiting (main) thread the script value the page receives, made by the bridge's own result_value in a
//    JavaScriptCore context: it names the body's address under the shell's scheme, and the body is then
//    read as the scheme serves it to the page (bytes_stream), in a loader's 64 KiB pieces. It ends when
//    the last piece has been read. The page's own copy lives in the web process, not measured here.
// The two alternate, several rounds each; the best time of each and the largest memory growth are used.
// Memory: the peak resident size (VmHWM) minus the resident size just before the request, against the
// body size. Targets: time at most 1.5x bare libcurl, memory growth at most 2.5x the body.
//
// Options: --megabytes N (default 100), --rounds R (default 3), --check (exit status 1 when a target is missed).
#include <curl/curl.h>
#include <httplib.h>
#include <jsc/jsc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge_message.hpp"
#include "bridge_value.hpp"
#include "commands.hpp"
#include "native_http_fetch.hpp"
#include "worker_pool.hpp"

namespace {

using Clock = std::chrono::steady_clock;

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

/// What one measuring process reports through its pipe.
struct Measurement {
  double ms = 0;
  long growth_kib = 0;  // peak resident minus resident before the request
  bool ok = false;
};

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

Measurement bare(const std::string& url, std::size_t size) {
  Measurement m;
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  const long before = status_kib("VmRSS:");
  const auto start = Clock::now();
  const CURLcode result = curl_easy_perform(easy);
  m.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  m.growth_kib = status_kib("VmHWM:") - before;
  m.ok = result == CURLE_OK && body.size() == size;
  curl_easy_cleanup(easy);
  return m;
}

/// The reply handle of the bench: on the worker's side what the GTK bridge does (the body kept apart from
/// the record's JSON text), then hands both to the waiting thread.
class HandOver final : public kestrin::Reply {
 public:
  void resolve(nlohmann::ordered_json) override { finish(std::nullopt, std::nullopt); }
  void reject(std::string) override { finish(std::nullopt, std::nullopt); }
  void resolve_response(kestrin::NativeHttpResponse response) override {
    std::string body = std::exchange(response.body, std::string());
    finish(kestrin::platform::result_json(kestrin::to_json(response)), std::move(body));
  }
  std::pair<std::optional<std::string>, std::optional<std::string>> wait() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return done_; });
    return {std::move(json_), std::move(body_)};
  }

 private:
  void finish(std::optional<std::string> json, std::optional<std::string> body) {
    {
      std::lock_guard lock(mutex_);
      json_ = std::move(json);
      body_ = std::move(body);
      done_ = true;
    }
    ready_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  bool done_ = false;
  std::optional<std::string> json_;
  std::optional<std::string> body_;
};

Measurement native(const std::string& url, std::size_t size) {
  Measurement m;
  JSCContext* context = jsc_context_new();
  kestrin::HttpRuntime runtime;
  kestrin::WorkerPool pool(2);
  kestrin::CommandHandler commands(
      pool, [&](kestrin::NativeHttpRequest r, std::function<void(kestrin::NativeHttpResponse)> done) { runtime.fetch(std::move(r), std::move(done)); },
      [&](std::string id) { runtime.cancel(std::move(id)); });
  const nlohmann::ordered_json args{
      {"request", {{"url", url}, {"method", "GET"}, {"headers", nlohmann::ordered_json::object()}, {"id", "bench"}}}};
  auto reply = std::make_shared<HandOver>();
  const long before = status_kib("VmRSS:");
  const auto start = Clock::now();
  commands.handle({"native_http_fetch", args, reply});
  auto [json, body] = reply.get()->wait();
  kestrin::platform::ReplyBodies bodies;
  constexpr std::string_view origin = "kestrin://localhost/";
  const kestrin::platform::gtk::BodyOutlet outlet{bodies, origin};
  JSCValue* value = json ? kestrin::platform::gtk::result_value(context, *json, std::move(body), &outlet) : nullptr;
  std::size_t served = 0;
  if (value != nullptr) {
    JSCValue* address = jsc_value_object_get_property(value, "body_url");
    char* url = jsc_value_to_string(address);
    const std::string_view path = url != nullptr && std::string_view(url).starts_with(origin)
                                      ? std::string_view(url).substr(origin.size() - 1) : std::string_view();
    const auto key = kestrin::platform::reply_body_key(path);
    if (auto kept = key ? bodies.take(*key) : std::nullopt) {
      GInputStream* stream = kestrin::platform::gtk::bytes_stream(std::move(*kept));
      static char piece[64 * 1024];
      gssize got = 0;
      while ((got = g_input_stream_read(stream, piece, sizeof piece, nullptr, nullptr)) > 0) served += got;
      g_object_unref(stream);
    }
    g_free(url);
    g_object_unref(address);
    g_object_unref(value);
  }
  m.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  m.growth_kib = status_kib("VmHWM:") - before;
  m.ok = served == size;
  g_object_unref(context);
  return m;
}

/// Runs `measure` in a child process and reads its measurement back.
template <typename Measure>
Measurement in_child(Measure measure) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(2);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const Measurement m = measure();
    if (::write(fds[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) std::_Exit(3);
    std::_Exit(0);
  }
  ::close(fds[1]);
  Measurement m;
  if (::read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m.ok = false;
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = 100;
  int rounds = 3;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--megabytes" && i + 1 < argc) {
      megabytes = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--check") {
      check = true;
    } else {
      std::fprintf(stderr, "usage: %s [--megabytes N] [--rounds R] [--check]\n", argv[0]);
      return 2;
    }
  }
  if (megabytes < 1 || rounds < 1) return 2;
  const std::size_t size = megabytes * 1000 * 1000;

  // The server, a process of its own.
  int ready[2];
  if (::pipe(ready) != 0) return 2;
  const pid_t server_pid = ::fork();
  if (server_pid == 0) {
    ::close(ready[0]);
    httplib::Server server;
    server.set_write_timeout(300, 0);
    static const std::string block(1 << 20, 'x');
    server.Get("/large", [size](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(size, "text/plain", [](std::size_t, std::size_t length, httplib::DataSink& sink) {
        return sink.write(block.data(), std::min(length, block.size()));
      });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (::write(ready[1], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) std::_Exit(3);
    server.listen_after_bind();
    std::_Exit(0);
  }
  ::close(ready[1]);
  int port = 0;
  if (::read(ready[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port) || port <= 0) return 2;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/large";
  curl_global_init(CURL_GLOBAL_DEFAULT);

  std::vector<Measurement> bares;
  std::vector<Measurement> natives;
  for (int round = 0; round < rounds; ++round) {
    // Which goes first alternates, so that the machine's hiccups fall on both alike.
    if (round % 2 == 0) {
      natives.push_back(in_child([&] { return native(url, size); }));
      bares.push_back(in_child([&] { return bare(url, size); }));
    } else {
      bares.push_back(in_child([&] { return bare(url, size); }));
      natives.push_back(in_child([&] { return native(url, size); }));
    }
  }
  ::kill(server_pid, SIGTERM);
  ::waitpid(server_pid, nullptr, 0);

  const auto all_ok = [](const std::vector<Measurement>& ms) {
    return std::all_of(ms.begin(), ms.end(), [](const Measurement& m) { return m.ok; });
  };
  const auto best_ms = [](const std::vector<Measurement>& ms) {
    return std::min_element(ms.begin(), ms.end(), [](auto& a, auto& b) { return a.ms < b.ms; })->ms;
  };
  const auto most_kib = [](const std::vector<Measurement>& ms) {
    return std::max_element(ms.begin(), ms.end(), [](auto& a, auto& b) { return a.growth_kib < b.growth_kib; })->growth_kib;
  };
  const double body_mib = static_cast<double>(size) / (1 << 20);
  const double time_ratio = best_ms(natives) / best_ms(bares);
  const double native_memory = static_cast<double>(most_kib(natives)) / 1024 / body_mib;
  const double bare_memory = static_cast<double>(most_kib(bares)) / 1024 / body_mib;
  std::printf("a %zu MB reply (%.1f MiB) from 127.0.0.1, best time of %d rounds, largest memory growth\n", megabytes,
              body_mib, rounds);
  std::printf("  native command, body via the scheme %8.1f ms   memory growth %7.1f MiB (%.2fx the body)\n",
              best_ms(natives), most_kib(natives) / 1024.0, native_memory);
  std::printf("  bare libcurl into a std::string     %8.1f ms   memory growth %7.1f MiB (%.2fx the body)\n",
              best_ms(bares), most_kib(bares) / 1024.0, bare_memory);
  std::printf("  time ratio   %6.3f  (target <= 1.5: %s)\n", time_ratio, time_ratio <= 1.5 ? "met" : "MISSED");
  std::printf("  memory ratio %6.3f  of the body (target <= 2.5: %s)\n", native_memory,
              native_memory <= 2.5 ? "met" : "MISSED");
  if (!all_ok(natives) || !all_ok(bares)) {
    std::printf("a transfer failed or delivered the wrong size\n");
    return 1;
  }
  return check && (time_ratio > 1.5 || native_memory > 2.5) ? 1 : 0;
}
