// The two records that cross the command bridge.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrin {

/// The reply size limit of a request that names none: generous enough for any database reply.
inline constexpr std::uint64_t kDefaultMaxBodyBytes = std::uint64_t{1} << 30;  // 1 GiB

/// The one argument of native_http_fetch.
struct NativeHttpRequest {
  std::string url;
  std::string method;
  /// Request headers in the order the page gave them; names may repeat in other letter case.
  std::vector<std::pair<std::string, std::string>> headers;
  /// Absent means no body; an empty text is an empty body.
  std::optional<std::string> body;
  /// The page's id of this request, by which native_http_cancel abandons it; empty when none was given.
  std::string id = {};
  /// The largest reply body accepted; past it the request fails.
  std::uint64_t max_body_bytes = kDefaultMaxBodyBytes;
  /// A PEM file of certificate authorities the connection trusts beside the system's store and the list
  /// compiled in (a company's own CA); empty when none.
  std::string ca_file = {};
};

/// The result of native_http_fetch. `error` is present only when the request failed.
struct NativeHttpResponse {
  bool ok = false;
  std::uint16_t status = 0;
  std::string status_text;
  /// Reply headers, names in lower case.
  std::map<std::string, std::string> headers;
  std::string body;
  std::optional<std::string> error;
};

/// The JSON form: keys ok, status, statusText, headers, body and, only on failure, error.
nlohmann::ordered_json to_json(const NativeHttpResponse& response);

/// The same, with the body moved into the JSON value instead of copied.
nlohmann::ordered_json to_json(NativeHttpResponse&& response);

}  // namespace kestrin
