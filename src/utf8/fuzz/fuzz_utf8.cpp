// libFuzzer harness: arbitrary bytes through the UTF-8 step and the lossy decoder that reply bodies go
// through. The output is always valid UTF-8, valid input comes back unchanged, and the steps cover the
// input exactly, each within the longest UTF-8 sequence.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utf8.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t invalid = 0;
  std::size_t first_invalid = bytes.size();
  for (std::string_view rest = bytes; !rest.empty();) {
    const auto step = kestrin::utf8::next(rest);
    check(step.length >= 1 && step.length <= 4 && step.length <= rest.size());
    check(!step.cut_short || (!step.valid && step.length == rest.size()));
    if (!step.valid) {
      if (invalid == 0) first_invalid = bytes.size() - rest.size();
      ++invalid;
    }
    rest.remove_prefix(step.length);
  }
  check(kestrin::utf8::valid_prefix(bytes) == first_invalid);
  const std::string decoded = kestrin::utf8::lossy(bytes);
  check(kestrin::utf8::valid_prefix(decoded) == decoded.size());
  if (invalid == 0) check(decoded == bytes);
  // Each ill-formed part became one U+FFFD (3 bytes) in place of at least one byte.
  check(decoded.size() <= bytes.size() + 2 * invalid);
  return 0;
}
