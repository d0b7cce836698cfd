#include "first_paint.hpp"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace kestrin::platform {
namespace {

constexpr std::string_view kProbe = R"JS((() => {
  const hasContent = () => {
    const root = document.getElementById('root');
    return root !== null && root.hasChildNodes();
  };
  const report = () =>
    requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.bench.postMessage('painted')));
  if (hasContent()) {
    report();
    return;
  }
  const observer = new MutationObserver(() => {
    if (!hasContent()) return;
    observer.disconnect();
    report();
  });
  observer.observe(document, { childList: true, subtree: true });
})();)JS";

std::int64_t now_ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Field 22 of /proc/self/stat: the start time after boot, in clock ticks (CLOCK_BOOTTIME based).
std::optional<std::int64_t> process_start_boottime_ns() {
  std::ifstream file("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name_end + 2));
  std::string field;
  // After the name, the state is field 3; the start time is field 22.
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return std::nullopt;
  }
  std::int64_t ticks = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ticks);
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (error != std::errc() || end != field.data() + field.size() || ticks_per_second <= 0) return std::nullopt;
  return ticks * (1'000'000'000 / ticks_per_second);
}

}  // namespace

std::string_view first_paint_probe_script() { return kProbe; }

double elapsed_ms_since_start(std::optional<std::int64_t> start_stamp_ns) {
  if (start_stamp_ns) return static_cast<double>(now_ns(CLOCK_MONOTONIC) - *start_stamp_ns) / 1e6;
  const auto start = process_start_boottime_ns();
  if (!start) return -1;
  return static_cast<double>(now_ns(CLOCK_BOOTTIME) - *start) / 1e6;
}

}  // namespace kestrin::platform
