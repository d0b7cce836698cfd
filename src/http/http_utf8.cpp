// decode_utf8_lossy: the reply body as text. The decoding is the one UTF-8 step of the shell (utf8.hpp),
// which follows the WHATWG decoder's "maximal subpart" rule: "\xF0\x9F\x98" (a 4-byte sequence cut short)
// is one U+FFFD, "\xC0\xAF" (overlong) two, "\xED\xA0\x80" (a surrogate) three, each stray continuation byte one.
#include "http_text.hpp"
#include "native_http_fetch.hpp"
#include "utf8.hpp"

namespace kestrin {

namespace http {
std::string decode_utf8_lossy_owned(std::string bytes) {
  if (utf8::valid_prefix(bytes) == bytes.size()) return bytes;  // the common case: no copy
  return utf8::lossy(bytes);
}
}  // namespace http

std::string decode_utf8_lossy(std::string_view bytes) { return utf8::lossy(bytes); }

}  // namespace kestrin
