// decode_utf8_lossy: the reply body as text.
//
// Follows the WHATWG Encoding Standard's UTF-8 decoder, which is the Unicode "maximal subpart" practice
// (Unicode 15, section 3.9, U+FFFD substitution): a lead byte with the continuation bytes that can still
// complete a valid sequence is one invalid sequence and gives one U+FFFD; the byte that breaks it is looked
// at again as the start of the next sequence. So "\xF0\x9F\x98" (a 4-byte sequence cut short) is one U+FFFD,
// "\xC0\xAF" (overlong) two, "\xED\xA0\x80" (a surrogate) three, and each stray continuation byte one.
#include <cstdint>
#include <cstring>

#include "http_text.hpp"
#include "native_http_fetch.hpp"

namespace kestrin {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

/// Length of the valid UTF-8 prefix of `bytes`; stops at the first byte of an invalid sequence.
std::size_t valid_prefix(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII runs, eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p + i, 8);
      if (chunk & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t need = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      return i;
    }
    if (i + need >= n) return i;  // cut short by the end of the bytes
    for (std::size_t k = 1; k <= need; ++k) {
      const unsigned char c = p[i + k];
      if (c < lower || c > upper) return i;
      lower = 0x80;
      upper = 0xBF;
    }
    i += need + 1;
  }
  return n;
}

}  // namespace

namespace http {
std::string decode_utf8_lossy_owned(std::string bytes) {
  if (valid_prefix(bytes) == bytes.size()) return bytes;  // the common case: no copy
  return decode_utf8_lossy(std::string_view(bytes));
}
}  // namespace http

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 16);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t valid = valid_prefix(bytes.substr(i));
    out.append(bytes.data() + i, valid);
    i += valid;
    if (i >= n) break;
    // An invalid sequence starts at i: take the lead byte and every continuation byte that still fits.
    const unsigned char b = p[i];
    std::size_t need = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    }
    std::size_t j = i + 1;
    for (std::size_t k = 0; k < need && j < n; ++k) {
      const unsigned char c = p[j];
      if (c < lower || c > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++j;
    }
    out.append(kReplacement);
    i = j;
  }
  return out;
}

}  // namespace kestrin
