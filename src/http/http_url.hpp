// URL checking and normalising for native_http_fetch, over libcurl's URL API (CURLU).
#pragma once

#include <string>
#include <string_view>

namespace kestrin::http {

/// A URL as the native client sees it.
///
/// The normalised form (`href`, also the {url} of the failure messages) is close to the WHATWG URL
/// serialisation: leading and trailing spaces and control characters dropped and tabs/newlines inside
/// removed; scheme and host in lower case; an internationalised host in its ASCII (punycode) form; the
/// default port (80 for http, 443 for https) left out; "/" as the path when there is none; ".." and "."
/// path segments resolved; spaces, control characters, bytes outside ASCII and " < > ` (plus { } ^ in the
/// path and ' in the query) percent-encoded; existing %XX sequences kept as they are; the fragment kept.
/// Examples: "HTTP://Example.COM" -> "http://example.com/", "https://h:443/a b?q=1 2" ->
/// "https://h/a%20b?q=1%202".
///
/// Unlike WHATWG, a URL needs "scheme://" (or "scheme:/"): "http:host" and "localhost:8080" are not URLs.
struct ParsedUrl {
  enum class Kind {
    /// Not an absolute URL with a host ("example.com", "http://", a bad port or host): "builder error".
    invalid,
    /// A URL, but not http or https (ftp://, file:///, foo://): "builder error for url ({href})".
    unsupported_scheme,
    /// An http or https URL with a host.
    http,
  };
  Kind kind = Kind::invalid;
  std::string href;
  /// `href` without user name and password: the form every failure message names, so that a password
  /// in the URL is never shown.
  std::string shown;
  std::string scheme;  // lower case
  std::string host;    // lower case, ASCII
  long port = 0;       // the port in use, the default one included
};

ParsedUrl parse_url(std::string_view text);

/// Same scheme, host and port (the port in use).
bool same_origin(const ParsedUrl& a, const ParsedUrl& b);

}  // namespace kestrin::http
