// Command-line switches of test builds. A release build takes no options and never reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace kestrin::platform {

struct TestSwitches {
  /// --automation: let WebKitWebDriver drive the window.
  bool automation = false;
  /// --report-first-paint[=<CLOCK_MONOTONIC ns>]: print the time from process start (or from the
  /// given stamp) to the first painted frame of the page's content.
  bool report_first_paint = false;
  std::optional<std::int64_t> start_stamp_ns;
  /// --save-dialog-folder=<absolute folder>: every save dialog, once shown, is answered Save in this folder
  /// with the name it offers.
  std::optional<std::string> save_dialog_folder;
  /// --keep-storage: a driven session keeps the page's storage in the user's data folder, as an undriven
  /// one does, so that a test can start the program again over what it stored.
  bool keep_storage = false;
};

/// Reads the switches after the program name. An unknown or malformed switch: the message.
std::variant<TestSwitches, std::string> parse_test_switches(std::span<const char* const> args);

}  // namespace kestrin::platform
