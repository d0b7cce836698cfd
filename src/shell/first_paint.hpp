// The start-up probe shared by the shell's test builds and the start-up benchmark's minimal program:
// both report their first painted frame the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrin::platform {

/// The script message handler to which the probe posts.
inline constexpr std::string_view kFirstPaintHandler = "bench";

/// A document-start script: once the element with id "root" has content, it waits two animation
/// frames (the frame with that content has then been painted) and posts to the handler.
std::string_view first_paint_probe_script();

/// Milliseconds from `start_stamp_ns` (CLOCK_MONOTONIC) or, without it, from the start of this
/// process (read from /proc/self/stat, in clock ticks) until now.
double elapsed_ms_since_start(std::optional<std::int64_t> start_stamp_ns);

}  // namespace kestrin::platform
