#include "test_switches.hpp"

#include <charconv>
#include <string_view>

namespace kestrin::platform {

std::variant<TestSwitches, std::string> parse_test_switches(std::span<const char* const> args) {
  constexpr std::string_view kFirstPaint = "--report-first-paint";
  constexpr std::string_view kSaveFolder = "--save-dialog-folder=";
  TestSwitches switches;
  for (const char* raw : args) {
    const std::string_view arg = raw == nullptr ? std::string_view() : std::string_view(raw);
    if (arg == "--automation") {
      switches.automation = true;
    } else if (arg == "--keep-storage") {
      switches.keep_storage = true;
    } else if (arg == kFirstPaint) {
      switches.report_first_paint = true;
    } else if (arg.starts_with(kFirstPaint) && arg.size() > kFirstPaint.size() && arg[kFirstPaint.size()] == '=') {
      const std::string_view value = arg.substr(kFirstPaint.size() + 1);
      std::int64_t stamp = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), stamp);
      if (value.empty() || error != std::errc() || end != value.data() + value.size() || stamp <= 0) {
        return "--report-first-paint= takes a CLOCK_MONOTONIC time in nanoseconds, not \"" + std::string(value) + "\"";
      }
      switches.report_first_paint = true;
      switches.start_stamp_ns = stamp;
    } else if (arg.starts_with(kSaveFolder)) {
      const std::string_view folder = arg.substr(kSaveFolder.size());
      if (!folder.starts_with('/')) return "--save-dialog-folder= takes an absolute folder, not \"" + std::string(folder) + "\"";
      switches.save_dialog_folder = std::string(folder);
    } else {
      return "unknown option \"" + std::string(arg) + "\" (test builds take --automation, --report-first-paint[=<ns>], --save-dialog-folder=<folder> and --keep-storage)";
    }
  }
  return switches;
}

}  // namespace kestrin::platform
