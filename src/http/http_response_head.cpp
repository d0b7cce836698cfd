#include "http_response_head.hpp"

#include "http_text.hpp"

namespace kestrin::http {

namespace {

/// The status code of "HTTP/1.1 200 OK" (libcurl has checked the line already); 0 when unreadable.
int parse_status(std::string_view line) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  int code = 0;
  int digits = 0;
  for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 3; ++i, ++digits) {
    code = code * 10 + (line[i] - '0');
  }
  return digits == 3 ? code : 0;
}

}  // namespace

void ResponseHeadReader::feed(std::string_view line) {
  if (complete_) return;  // trailers
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    headers_.clear();
    status_ = parse_status(line);
    in_head_ = true;
    return;
  }
  if (!in_head_) return;
  if (line.empty()) {
    in_head_ = false;
    complete_ = status_ >= 200;  // 1xx heads are interim; a status below 100 never completes
    return;
  }
  if (line.front() == ' ' || line.front() == '\t') return;  // obs-fold continuation
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = trim_ows(line.substr(colon + 1));
  if (!is_token(name) || !is_visible_ascii_value(value)) return;
  headers_[ascii_lower(name)] = std::string(value);
}

}  // namespace kestrin::http
