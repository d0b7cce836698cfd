// The seam between the platform-neutral shell and one window backend per platform (GTK 3 +
// WebKitGTK here; Cocoa + WKWebView on macOS). A backend creates the window from the
// configuration, serves the shell's scheme through a lookup callback, carries bridge messages to
// a handler and their replies back to the page on the main thread, runs the loop and quits.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "assets.hpp"
#include "commands.hpp"
#include "shell_config.hpp"
#include "test_switches.hpp"

namespace kestrin::platform {

/// Answers one request of the window's web view to the shell's own origin. Main thread.
using AssetLookup = std::function<std::optional<Asset>(std::string_view path)>;

/// Receives each command the page invokes. Called on the main thread and must not wait; the
/// invocation's reply may be answered once from any thread, and the backend carries the answer to
/// the page on the main thread, as JSON data.
using InvocationHandler = std::function<void(Invocation)>;

struct WindowSetup {
  ShellConfig config;
  IconImage icon;
  AssetLookup lookup;
  InvocationHandler on_invoke;
  /// The page went away: a load starts (a reload or another page), or its web process ended. Main thread;
  /// must not wait. What the page started natively is abandoned here (CommandHandler::end_page).
  std::function<void()> on_page_gone;
  /// Switches of test builds; all off in a release build.
  TestSwitches test;
};

class Backend {
 public:
  virtual ~Backend() = default;

  /// Creates the window and starts loading the start page. Main thread; once. On failure, why.
  virtual std::optional<std::string> open_window(WindowSetup setup) = 0;

  /// Runs the event loop on the calling (main) thread until quit() or the window closes.
  virtual void run() = 0;

  /// Ends the event loop. Safe to call from any thread.
  virtual void quit() = 0;

  /// Shows the window's save dialog offering `suggested_name` (ChooseSavePath). Main thread.
  virtual void choose_save_path(std::string suggested_name,
                                std::function<void(std::optional<std::string> path)> chosen) = 0;
};

/// Starts the platform's window system (for example opens the display). On failure, the reason.
std::variant<std::unique_ptr<Backend>, std::string> make_backend(const AppIdentity& identity);

}  // namespace kestrin::platform
