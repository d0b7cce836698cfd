// libFuzzer harness: arbitrary bytes as the URL of a request, read by parse_url. An accepted URL is http or
// https with a host and a port in range; its normalised form reads back as itself; the form shown in
// messages never carries a user name or password.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http_url.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kestrin::http::ParsedUrl;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParsedUrl url = kestrin::http::parse_url(text);
  if (url.kind == ParsedUrl::Kind::invalid) return 0;
  check(!url.href.empty() && !url.shown.empty());
  if (url.kind != ParsedUrl::Kind::http) return 0;
  check(url.scheme == "http" || url.scheme == "https");
  check(!url.host.empty());
  check(url.port >= 0 && url.port <= 65535);  // WHATWG takes port 0 too
  const auto authority = url.shown.find("://") + 3;
  check(url.shown.substr(authority, url.shown.find_first_of("/?#", authority) - authority).find('@') == std::string_view::npos);
  const ParsedUrl again = kestrin::http::parse_url(url.href);
  check(again.kind == ParsedUrl::Kind::http && again.href == url.href && again.host == url.host && again.port == url.port);
  check(kestrin::http::same_origin(url, again));
  return 0;
}
