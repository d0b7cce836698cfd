/*
 * Small ASCII-only text helpers for HTTP: case folding and comparison, token checks, header-value
 * checks and trimming of spaces and tabs. Each works byte by byte and never folds non-ASCII bytes.
 */
#include "http_text.hpp"

#include <algorithm>

namespace kestrin::http {

namespace {
// Folds only A to Z, so bytes at or above 0x80 pass through unchanged.
constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Any byte outside letters, digits and this punctuation set rejects the text, for example a
    // space or a colon.
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool is_valid_request_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // Rejects control bytes other than tab, and DEL; bytes 0x80 and up pass here, unlike in
    // is_visible_ascii_value.
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
}

bool is_visible_ascii_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b <= 0x7E);
  });
}

std::string_view trim_ows(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace kestrin::http
