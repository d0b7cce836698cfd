#include "first_paint.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <string>

namespace kestrin::platform {
namespace {

std::int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

TEST(FirstPaint, ElapsedFromAGivenStamp) {
  const double elapsed = elapsed_ms_since_start(monotonic_ns() - 1'500'000'000);
  EXPECT_GE(elapsed, 1500.0);
  EXPECT_LT(elapsed, 1500.0 + 10'000.0);
}

TEST(FirstPaint, ElapsedSinceThisProcessStarted) {
  // This test process started a moment ago; clock ticks are 10 ms.
  const double elapsed = elapsed_ms_since_start(std::nullopt);
  EXPECT_GE(elapsed, 0.0);
  EXPECT_LT(elapsed, 60'000.0);
}

TEST(FirstPaint, ProbeWaitsForTheRootAndPostsToTheBenchHandler) {
  const std::string probe(first_paint_probe_script());
  EXPECT_NE(probe.find("getElementById('root')"), std::string::npos);
  EXPECT_NE(probe.find("requestAnimationFrame(() => requestAnimationFrame("), std::string::npos);
  EXPECT_NE(probe.find("messageHandlers." + std::string(kFirstPaintHandler) + ".postMessage"), std::string::npos);
}

}  // namespace
}  // namespace kestrin::platform
