// Kestrin DB: the native process. It builds the shell context on a start-up thread, opens the one
// window on the embedded interface and runs the event loop until the window closes. The page's
// commands run on worker threads; the main thread never waits on them.
//
// Exit status 101 when start-up fails: the start-up thread cannot be created, the context cannot
// be built, or the application cannot be built or run (for example without a display).
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "assets.hpp"
#include "backend.hpp"
#include "commands.hpp"
#include "native_http_fetch.hpp"
#include "secret_service.hpp"
#include "shell_config.hpp"
#include "test_switches.hpp"
#include "worker_pool.hpp"

#ifndef KESTRIN_TEST_BUILD
#define KESTRIN_TEST_BUILD 0
#endif

namespace {

using kestrin::ShellContext;

constexpr int kStartupFailure = 101;
constexpr std::size_t kStartupStackBytes = 8 * 1024 * 1024;
/// Enough for a few concurrent requests; each task only hands its request to the HTTP runtime.
constexpr std::size_t kWorkerThreads = 2;

[[noreturn]] void fail(const std::string& message) {
  std::string line = message;
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::fprintf(stderr, "kestrin-ui: %s\n", line.c_str());
  std::exit(kStartupFailure);
}

struct StartupJob {
  std::variant<ShellContext, std::string> result = std::string("the start-up thread did not run");
};

void* build_context(void* data) {
  auto* job = static_cast<StartupJob*>(data);
  try {
    job->result = kestrin::build_shell_context(kestrin::shell_config(), kestrin::asset_table(),
                                               kestrin::default_window_icon());
  } catch (const std::exception& e) {
    job->result = std::string(e.what());
  } catch (...) {
    job->result = std::string("an unknown error");
  }
  return nullptr;
}

/// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
ShellContext build_context_on_startup_thread() {
  StartupJob job;
  pthread_attr_t attributes;
  int status = pthread_attr_init(&attributes);
  if (status == 0) {
    status = pthread_attr_setstacksize(&attributes, kStartupStackBytes);
    pthread_t thread;
    if (status == 0) status = pthread_create(&thread, &attributes, build_context, &job);
    pthread_attr_destroy(&attributes);
    if (status == 0) status = pthread_join(thread, nullptr);
  }
  if (status != 0) {
    fail(std::string("failed to spawn the start-up thread: unable to create thread with 8MiB stack: ") +
         std::strerror(status));
  }
  if (auto* error = std::get_if<std::string>(&job.result)) {
    fail("the generated shell context failed during its creation: " + *error);
  }
  return std::get<ShellContext>(std::move(job.result));
}

/// Opens the window and runs the loop. On failure, the reason.
std::optional<std::string> run_application(const ShellContext& context, const kestrin::platform::TestSwitches& test) {
  // One HTTP runtime and one worker pool for the life of the process. Declared before the window so
  // that they outlive it: the window goes first, then the pool finishes its queued tasks, then the
  // runtime ends the requests still running.
  kestrin::HttpRuntime runtime;
  kestrin::WorkerPool pool(kWorkerThreads);
  // The window that shows save dialogs; set once it exists, and commands come only while it does.
  kestrin::platform::Backend* window = nullptr;
  kestrin::CommandHandler commands(
      pool,
      [&runtime](kestrin::NativeHttpRequest request, std::function<void(kestrin::NativeHttpResponse)> done) {
        runtime.fetch(std::move(request), std::move(done));
      },
      [&runtime](std::string id) { runtime.cancel(std::move(id)); },
      [&window](std::string suggested_name, std::function<void(std::optional<std::string>)> chosen) {
        if (window == nullptr) return chosen(std::nullopt);
        window->choose_save_path(std::move(suggested_name), std::move(chosen));
      },
      kestrin::platform::secret_service_keyring());

  auto made = kestrin::platform::make_backend(context.config.identity);
  if (auto* error = std::get_if<std::string>(&made)) return *error;
  auto backend = std::get<std::unique_ptr<kestrin::platform::Backend>>(std::move(made));
  window = backend.get();

  const auto assets = context.assets;
  kestrin::platform::WindowSetup setup{
      .config = context.config,
      .icon = context.icon,
      .lookup = [assets](std::string_view path) { return kestrin::lookup_asset(path, assets); },
      .on_invoke = [&commands](kestrin::Invocation invocation) { commands.handle(std::move(invocation)); },
      .on_page_gone = [&commands] { commands.end_page(); },
      .test = test,
  };
  if (auto error = backend->open_window(std::move(setup))) return error;
  backend->run();
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  kestrin::platform::TestSwitches test;
#if KESTRIN_TEST_BUILD
  auto parsed = kestrin::platform::parse_test_switches(
      std::span<const char* const>(const_cast<const char* const*>(argv) + (argc > 0 ? 1 : 0),
                                   static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "kestrin-ui: %s\n", error->c_str());
    return 2;
  }
  test = std::get<kestrin::platform::TestSwitches>(parsed);
#else
  // The released program takes no options.
  (void)argc;
  (void)argv;
#endif

  const ShellContext context = build_context_on_startup_thread();
  std::optional<std::string> error;
  try {
    error = run_application(context, test);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (error) fail("error while running the application: " + *error);
  return 0;
}
