// Written as plain loops over bytes and lookup tables: these run for every header line of every reply,
// and stay cheap in an unoptimised (Debug) build too.
#include "http_text.hpp"

#include <cstddef>

namespace kestrin::http {

namespace {

struct ByteClasses {
  bool token[256] = {};          // RFC 9110 tchar
  bool request_value[256] = {};  // allowed in a request header value: no CTL but tab, no DEL
  bool reply_value[256] = {};    // kept in a reply header value: tab and 0x20-0x7E
};

constexpr ByteClasses make_byte_classes() {
  ByteClasses classes;
  for (int b = 0; b < 256; ++b) {
    const bool alnum = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
    bool special = false;
    for (const char c : std::string_view("!#$%&'*+-.^_`|~")) special = special || b == c;
    classes.token[b] = alnum || special;
    classes.request_value[b] = b == '\t' || (b >= 0x20 && b != 0x7F);
    classes.reply_value[b] = b == '\t' || (b >= 0x20 && b <= 0x7E);
  }
  return classes;
}

constexpr ByteClasses kClasses = make_byte_classes();

bool all_in(std::string_view text, const bool (&table)[256]) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0, n = text.size(); i < n; ++i) {
    if (!table[p[i]]) return false;
  }
  return true;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  char* p = out.data();
  for (std::size_t i = 0, n = out.size(); i < n; ++i) {
    if (p[i] >= 'A' && p[i] <= 'Z') p[i] = static_cast<char>(p[i] - 'A' + 'a');
  }
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0, n = a.size(); i < n; ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_token(std::string_view text) { return !text.empty() && all_in(text, kClasses.token); }

bool is_valid_request_header_value(std::string_view value) { return all_in(value, kClasses.request_value); }

bool is_visible_ascii_value(std::string_view value) { return all_in(value, kClasses.reply_value); }

std::string_view trim_ows(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace kestrin::http
