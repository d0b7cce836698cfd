// Proxy selection from the environment for native_http_fetch.
//
// libcurl 7.88 reads most proxy variables itself but ignores upper-case HTTP_PROXY (a CGI safeguard), and
// it would apply one CURLOPT_PROXY to every redirect hop. So the runtime makes the choice itself, once per
// request and per redirect hop, from the hop's scheme, and hands libcurl both the proxy (CURLOPT_PROXY,
// "" meaning none) and the exceptions (CURLOPT_NOPROXY), leaving the matching of NO_PROXY patterns (host
// names, domain suffixes, IP addresses and ranges, "*") to libcurl.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin::http {

struct ProxyChoice {
  /// The proxy URL for CURLOPT_PROXY; empty means a direct connection.
  std::string proxy;
  /// The NO_PROXY list for CURLOPT_NOPROXY; empty means no exceptions.
  std::string no_proxy;
};

/// Reads one environment variable; nothing when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

/// The proxy for a URL of `scheme` ("http" or "https"): the first variable that is set and not empty of
/// http_proxy, HTTP_PROXY, all_proxy, ALL_PROXY (for https: https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY).
/// The lower-case name wins over the upper-case one, as in libcurl and most tools. The exceptions come from
/// no_proxy, else NO_PROXY.
ProxyChoice choose_proxy(std::string_view scheme, const EnvironmentLookup& environment);

/// The same over the process environment (getenv).
ProxyChoice choose_proxy_from_environment(std::string_view scheme);

}  // namespace kestrin::http
