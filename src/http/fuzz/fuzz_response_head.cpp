// libFuzzer harness: arbitrary bytes as the header lines libcurl hands over (split after each "\n", CRLF
// kept), read by ResponseHeadReader. What it keeps must be what it promises: lower-case token names,
// values of visible ASCII and tab only, and nothing changed by lines after the final head has ended.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "http_response_head.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool is_token_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrin::http::ResponseHeadReader reader;
  std::map<std::string, std::string> at_completion;
  int status_at_completion = 0;
  bool was_complete = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    reader.feed(text.substr(0, length));
    text.remove_prefix(length);
    if (was_complete) {
      check(reader.complete() && reader.status() == status_at_completion && reader.headers() == at_completion);
    } else if (reader.complete()) {
      was_complete = true;
      at_completion = reader.headers();
      status_at_completion = reader.status();
      check(status_at_completion >= 200);  // an interim 1xx head never completes
    }
  }
  check(reader.status() >= 0 && reader.status() <= 999);
  for (const auto& [name, value] : reader.headers()) {
    check(!name.empty());
    for (const unsigned char c : name) check(is_token_char(c));
    for (const unsigned char c : value) check(c == '\t' || (c >= 0x20 && c <= 0x7E));
  }
  return 0;
}
