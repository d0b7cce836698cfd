/*
 * Checks a request record and moves it into a PreparedRequest, builds the header lines for
 * libcurl, and applies the method and header rules for a redirect hop. Every function here is a
 * free function over strings and HeaderList, with no shared state.
 */
#include "http_request.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "http_text.hpp"

namespace kestrin::http {

std::string map_method(std::string_view method) {
  static constexpr std::array<std::string_view, 5> kKnown{"POST", "PUT", "PATCH", "DELETE", "HEAD"};
  std::string upper(method);
  // Upper-cases ASCII letters only, so "post" becomes "POST". A method such as "Options", or an
  // empty one, is not in kKnown and falls through to "GET".
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  if (std::find(kKnown.begin(), kKnown.end(), upper) != kKnown.end()) return upper;
  return "GET";
}

std::variant<PreparedRequest, std::string> prepare_request(NativeHttpRequest request) {
  static const std::string kBuilderError = "builder error";
  PreparedRequest prepared;
  prepared.url = parse_url(request.url);
  // Only an invalid URL returns here. An unsupported scheme is reported after the header loop.
  if (prepared.url.kind == ParsedUrl::Kind::invalid) return kBuilderError;
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name) || !is_valid_request_header_value(value)) return kBuilderError;
  }
  if (prepared.url.kind == ParsedUrl::Kind::unsupported_scheme) {
    // Only this message carries the URL, and it uses the shown form of the URL, not href.
    return "builder error for url (" + prepared.url.shown + ")";
  }
  prepared.method = map_method(request.method);
  // The request arrives by value, so its fields are moved out rather than copied. The method is
  // the only field rewritten.
  prepared.headers = std::move(request.headers);
  prepared.body = std::move(request.body);
  prepared.id = std::move(request.id);
  prepared.max_body_bytes = request.max_body_bytes;
  prepared.ca_file = std::move(request.ca_file);
  return prepared;
}

std::vector<std::string> curl_header_lines(const HeaderList& headers, bool has_body) {
  // Matches a header name without regard to case, so a caller's "accept" suppresses the default
  // Accept line.
  const auto given = [&](std::string_view wanted) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, wanted); });
  };
  std::vector<std::string> lines;
  // The +3 covers the most lines added beyond the caller's own: Accept, Content-Type and Expect.
  lines.reserve(headers.size() + 3);
  if (!given("Accept")) lines.emplace_back("Accept: */*");
  for (const auto& [name, value] : headers) {
    // "Name:" with nothing after it would make libcurl drop the header; "Name;" sends it empty.
    if (trim_ows(value).empty()) {
      lines.push_back(name + ";");
    } else {
      lines.push_back(name + ": " + value);
    }
  }
  if (has_body && !given("Content-Type")) lines.emplace_back("Content-Type:");
  if (!given("Expect")) lines.emplace_back("Expect:");
  return lines;
}

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void apply_redirect_method(int status, std::string& method, std::optional<std::string>& body, HeaderList& headers) {
  // Examples: a 302 after PUT keeps PUT, a 303 after HEAD keeps HEAD, and a 301 after POST becomes
  // GET. Every other status returns with nothing changed.
  const bool to_get = (status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST");
  if (!to_get) return;
  method = "GET";
  body.reset();
  static constexpr std::array<std::string_view, 6> kBodyHeaders{"Content-Type",     "Content-Length",
                                                                "Content-Encoding", "Content-Language",
                                                                "Content-Location", "Transfer-Encoding"};
  // Removes each header named in kBodyHeaders in any letter case. The remaining headers keep their
  // order.
  std::erase_if(headers, [](const auto& h) {
    return std::any_of(kBodyHeaders.begin(), kBodyHeaders.end(),
                       [&](std::string_view n) { return iequals(h.first, n); });
  });
}

bool is_credential_header(std::string_view name) {
  static constexpr std::array<std::string_view, 3> kNames{"authorization", "proxy-authorization", "cookie"};
  // Lower-cased once, so "Authorization" and "COOKIE" both match the table.
  const std::string lower = ascii_lower(name);
  if (std::find(kNames.begin(), kNames.end(), lower) != kNames.end()) return true;
  // X-Weaviate-Api-Key, X-OpenAI-Api-Key, the other module keys, and the generic X-Api-Key.
  return lower.starts_with("x-") && lower.ends_with("-api-key");
}

void drop_credential_headers(HeaderList& headers) {
  // The headers that stay keep their order.
  std::erase_if(headers, [](const auto& h) { return is_credential_header(h.first); });
}

}  // namespace kestrin::http
