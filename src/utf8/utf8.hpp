// Stepping through UTF-8 one sequence at a time, as Unicode's "maximal subpart" rule splits ill-formed input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrin::utf8 {

struct Step {
  std::size_t length;  // bytes taken: the whole sequence, or the maximal ill-formed subpart (at least 1)
  bool valid;
  bool cut_short;  // ill-formed only because the input ended inside a sequence that was valid so far
};

/// The sequence at the start of `bytes`, which must not be empty.
Step next(std::string_view bytes);

/// Length of the well-formed prefix of `bytes` (all of it when the whole text is valid UTF-8).
std::size_t valid_prefix(std::string_view bytes);

/// `bytes` as UTF-8 text, each maximal ill-formed subpart replaced by U+FFFD.
std::string lossy(std::string_view bytes);

}  // namespace kestrin::utf8
