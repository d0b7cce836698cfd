#include "mime.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include <nlohmann/json.hpp>

#include "utf8.hpp"

namespace kestrin {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kByExtension{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"svg", "image/svg+xml"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
}};

// Signatures at the very start of a file.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kMagic{{
    {"\x89PNG\r\n\x1a\n", "image/png"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"\xFF\xD8\xFF", "image/jpeg"},
    {std::string_view("\0asm", 4), "application/wasm"},
    {"wOFF", "font/woff"},
    {"wOF2", "font/woff2"},
}};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return lower(a) == lower(b); });
}

std::string_view extension_of(std::string_view file_name) {
  const auto slash = file_name.rfind('/');
  const auto name = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const auto dot = name.rfind('.');
  // ".DS_Store" is a name without an extension, not an empty name with one.
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool is_html_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// "<html" must be followed by a blank or ">" to count as the tag, as browsers sniff it.
bool starts_with_tag(std::string_view text, std::string_view tag) {
  if (!starts_with_ignoring_case(text, tag) || text.size() == tag.size()) return false;
  const char next = text[tag.size()];
  return next == ' ' || next == '>';
}

bool looks_like_html(std::string_view contents) {
  if (contents.starts_with("\xEF\xBB\xBF")) contents.remove_prefix(3);
  const auto first = std::find_if_not(contents.begin(), contents.end(), is_html_whitespace);
  const auto text = contents.substr(static_cast<std::size_t>(first - contents.begin()));
  return starts_with_tag(text, "<!doctype html") || starts_with_tag(text, "<html");
}

// Control bytes that never occur in text; tab, line feed, form feed, carriage return and escape may.
bool is_binary_byte(unsigned char c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

// Valid UTF-8 without binary bytes. A sequence cut off by the end of `head` still counts as valid.
bool looks_like_text(std::string_view head) {
  while (!head.empty()) {
    const auto step = utf8::next(head);
    if (!step.valid) return step.cut_short;
    if (step.length == 1 && is_binary_byte(static_cast<unsigned char>(head[0]))) return false;
    head.remove_prefix(step.length);
  }
  return true;
}

}  // namespace

std::string sniff_mime_type(std::string_view contents) {
  if (looks_like_html(contents)) return "text/html";
  for (const auto& [magic, type] : kMagic) {
    if (contents.starts_with(magic)) return std::string(type);
  }
  // A RIFF container (size in bytes 4..7) holding WebP.
  if (contents.size() >= 12 && contents.starts_with("RIFF") && contents.substr(8, 4) == "WEBP") return "image/webp";
  const auto first = std::find_if_not(contents.begin(), contents.end(), is_html_whitespace);
  if (first != contents.end() && (*first == '{' || *first == '[') && nlohmann::json::accept(contents)) {
    return "application/json";
  }
  // The same amount that browsers look at before deciding between text and binary.
  constexpr std::size_t kTextWindow = 1445;
  if (looks_like_text(contents.substr(0, kTextWindow))) return "text/plain";
  return "application/octet-stream";
}

std::string mime_type_for(std::string_view file_name, std::string_view contents) {
  const auto extension = extension_of(file_name);
  if (!extension.empty()) {
    for (const auto& [known, type] : kByExtension) {
      if (extension.size() == known.size() && starts_with_ignoring_case(extension, known)) return std::string(type);
    }
  }
  return sniff_mime_type(contents);
}

}  // namespace kestrin
