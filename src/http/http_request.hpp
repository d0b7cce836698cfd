// The request side of native_http_fetch: checking the record, the method table, the header lines handed to
// libcurl and the rules for following a redirect. Pure functions, no libcurl transfer involved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "http_url.hpp"
#include "records.hpp"

namespace kestrin::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// Redirects followed in a row; one more is the "error following redirect" failure.
inline constexpr int kMaxRedirects = 10;

/// The method: upper case; POST, PUT, PATCH, DELETE and HEAD select that method, anything else GET.
std::string map_method(std::string_view method);

/// A request that passed every check, ready to send.
struct PreparedRequest {
  ParsedUrl url;  // kind http
  std::string method;
  HeaderList headers;  // as given, in order
  std::optional<std::string> body;
  std::string id;  // the page's id, for cancelling
  std::uint64_t max_body_bytes = kDefaultMaxBodyBytes;
  std::string ca_file;  // empty: none
};

/// Everything before sending: the prepared request, or the failure message ("builder error", or
/// "builder error for url (...)" for a scheme other than http/https).
/// The order of checks gives the page the failure messages it expects: an invalid URL first,
/// then the headers (a name that is not a token, a value with a control character such as CR, LF or NUL),
/// then the scheme; so a bad header with an ftp:// URL is "builder error".
std::variant<PreparedRequest, std::string> prepare_request(NativeHttpRequest request);

/// The header lines for CURLOPT_HTTPHEADER: "Accept: */*" first when no header is named Accept (in any
/// case), then every header in order ("Name: value", or "Name;" for an empty value, which is how libcurl
/// sends an empty header), then lines that stop libcurl from adding headers of its own: "Content-Type:"
/// (libcurl would add a form type for a body) and "Expect:" (libcurl would ask for 100-continue on large
/// bodies), each only when the caller gave no header of that name.
std::vector<std::string> curl_header_lines(const HeaderList& headers, bool has_body);

/// 301, 302, 303, 307 and 308: the statuses that are followed when the reply has a Location.
/// (300, 304 and the others are returned as they are.)
bool is_redirect_status(int status);

/// The request for the next hop, as browsers (WHATWG Fetch) and libcurl do it: 301 and 302 turn POST into
/// GET, 303 turns every method but HEAD into GET; such a GET carries no body and loses the headers that
/// describe one (Content-Type, Content-Length, Content-Encoding, Content-Language, Content-Location,
/// Transfer-Encoding). 307 and 308 keep method, body and headers.
void apply_redirect_method(int status, std::string& method, std::optional<std::string>& body, HeaderList& headers);

/// The credential headers that are not sent on to another origin: Authorization, Proxy-Authorization,
/// Cookie, X-Weaviate-Api-Key, X-OpenAI-Api-Key and every other "X-...-Api-Key" (Weaviate's module keys,
/// e.g. X-Cohere-Api-Key, and the generic X-Api-Key), compared without regard to case.
bool is_credential_header(std::string_view name);

/// Removes the credential headers (on a redirect to another origin).
void drop_credential_headers(HeaderList& headers);

}  // namespace kestrin::http
