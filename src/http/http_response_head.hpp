// The reply side of native_http_fetch: reading the header lines libcurl passes to CURLOPT_HEADERFUNCTION.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace kestrin::http {

/// Collects the status and headers of the final reply head of one transfer.
///
/// libcurl passes every line of every head, CRLF included: interim 1xx heads, the final head, and after
/// the body the trailer lines of a chunked reply. A status line ("HTTP/...") starts a new head and clears
/// what an earlier one stored; the blank line ends it. Only a final (non-1xx) head counts: once it has
/// ended, the head is `complete()` and later lines (trailers) are ignored.
///
/// Header collection: each "name: value" line whose value (without surrounding spaces and
/// tabs) holds only tab and 0x20-0x7E is stored under the name in lower case, replacing an earlier line
/// of that name; a line with any other byte in its value is skipped, as is a line whose name is not a
/// token and an obsolete folded continuation line.
class ResponseHeadReader {
 public:
  void feed(std::string_view line);

  /// The final head has been read completely.
  bool complete() const { return complete_; }
  /// The status of the head being read or read last; 0 before any.
  int status() const { return status_; }
  const std::map<std::string, std::string>& headers() const { return headers_; }
  std::map<std::string, std::string> take_headers() { return std::move(headers_); }

 private:
  int status_ = 0;
  bool in_head_ = false;
  bool complete_ = false;
  std::map<std::string, std::string> headers_;
};

}  // namespace kestrin::http
