#include "http_url.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "http_text.hpp"

#if KESTRIN_HAVE_IDN2
#include <idn2.h>
#endif

namespace kestrin::http {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> get_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* out = nullptr;
  if (curl_url_get(url, part, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
  std::string value(out);
  curl_free(out);
  return value;
}

/// WHATWG's leading/trailing C0-control-or-space trim and removal of ASCII tab and newlines.
std::string strip_url_text(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  text = text.substr(first, last - first);
  if (text.find_first_of("\t\n\r") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0, n = text.size(); i < n; ++i) {
    const char c = text[i];
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

enum class Component { path, query, fragment };

/// Whether the WHATWG percent-encode set of that component holds byte `b` ("%" itself is left alone).
bool must_encode(unsigned char b, Component component) {
  if (b <= 0x20 || b >= 0x7F || b == '"' || b == '<' || b == '>' || b == '`') return true;
  if (component == Component::path) return b == '{' || b == '}' || b == '^';
  if (component == Component::query) return b == '\'';
  return false;
}

std::string percent_encode(const std::string& text, Component component) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && !must_encode(p[i], component)) ++i;
  if (i == n) return text;  // the usual case: nothing to encode
  std::string out(text, 0, i);
  out.reserve(n + 16);
  for (; i < n; ++i) {
    if (must_encode(p[i], component)) {
      const char escaped[3] = {'%', kHex[p[i] >> 4], kHex[p[i] & 0x0F]};
      out.append(escaped, 3);
    } else {
      out += static_cast<char>(p[i]);
    }
  }
  return out;
}

bool is_ascii(std::string_view text) {
  for (std::size_t i = 0, n = text.size(); i < n; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

/// An internationalised host name in its ASCII form, or nothing when it is not a valid name.
std::optional<std::string> host_to_ascii(const std::string& host) {
#if KESTRIN_HAVE_IDN2
  // libidn2 directly (UTF-8 in, whatever the locale), with the flags libcurl itself uses.
  char* ascii = nullptr;
  int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()), reinterpret_cast<uint8_t**>(&ascii),
                          IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  if (rc == IDN2_DISALLOWED) {
    rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()), reinterpret_cast<uint8_t**>(&ascii),
                        IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
  }
  if (rc != IDN2_OK || ascii == nullptr) return std::nullopt;
  std::string out(ascii);
  idn2_free(ascii);
  return out;
#else
  // libcurl's own conversion (it depends on the process locale being UTF-8).
  UrlHandle url(curl_url());
  if (!url) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, ("http://" + host + "/").c_str(), 0) != CURLUE_OK) return std::nullopt;
  return get_part(url.get(), CURLUPART_HOST, CURLU_PUNYCODE);
#endif
}

/// One reading of a URL: its parts, and its normal form put together from them.
ParsedUrl read_url(std::string_view text) {
  ParsedUrl result;
  UrlHandle url(curl_url());
  if (!url) return result;
  const std::string stripped = strip_url_text(text);
  // No CURLU_GUESS_SCHEME / CURLU_DEFAULT_SCHEME: a bare host name is not a URL. Any scheme is read, so that
  // "ftp://..." can be named in its message; CURLU_ALLOW_SPACE because spaces are encoded below.
  if (curl_url_set(url.get(), CURLUPART_URL, stripped.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) !=
      CURLUE_OK) {
    return result;
  }
  const auto scheme = get_part(url.get(), CURLUPART_SCHEME);
  if (!scheme) return result;
  result.scheme = ascii_lower(*scheme);
  if (auto host = get_part(url.get(), CURLUPART_HOST)) {
    if (!is_ascii(*host)) {
      auto ascii = host_to_ascii(*host);
      if (!ascii) return result;
      host = std::move(ascii);
    }
    result.host = ascii_lower(*host);
  }

  // The URL again, from its parts, with the path, query and fragment percent-encoded. (It is put together as
  // text and read once more because libcurl lower-cases %XX sequences in parts set one by one.)
  std::string rebuilt = result.scheme;
  rebuilt += "://";
  if (const auto user = get_part(url.get(), CURLUPART_USER)) {
    rebuilt += *user;
    if (const auto password = get_part(url.get(), CURLUPART_PASSWORD)) {
      rebuilt += ':';
      rebuilt += *password;
    }
    rebuilt += '@';
  }
  rebuilt += result.host;
  if (const auto port = get_part(url.get(), CURLUPART_PORT)) {
    rebuilt += ':';
    rebuilt += *port;
  }
  rebuilt += percent_encode(get_part(url.get(), CURLUPART_PATH).value_or("/"), Component::path);
  if (const auto query = get_part(url.get(), CURLUPART_QUERY)) {
    rebuilt += '?';
    rebuilt += percent_encode(*query, Component::query);
  }
  if (const auto fragment = get_part(url.get(), CURLUPART_FRAGMENT)) {
    rebuilt += '#';
    rebuilt += percent_encode(*fragment, Component::fragment);
  }
  UrlHandle normal;
  if (rebuilt == stripped) {  // already in normal form (the usual case): no need to read it again
    normal = std::move(url);
  } else {
    normal.reset(curl_url());
    if (!normal || curl_url_set(normal.get(), CURLUPART_URL, rebuilt.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
      return result;
    }
  }
  // Reading the URL again decodes a percent-encoded host ("http://b%C3%BCcher.example"): it goes through the
  // same conversion as a typed one, and bytes that name no host make the URL invalid.
  if (auto host = get_part(normal.get(), CURLUPART_HOST); host && !is_ascii(*host)) {
    auto ascii = host_to_ascii(*host);
    if (!ascii || curl_url_set(normal.get(), CURLUPART_HOST, ascii->c_str(), 0) != CURLUE_OK) return result;
  }
  auto href = get_part(normal.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (!href) return result;
  result.href = std::move(*href);
  result.shown = result.href;
  // The host as the normal form holds it: reading the URL again may still change it ("http:/%31" names 0.0.0.1).
  if (auto host = get_part(normal.get(), CURLUPART_HOST)) result.host = ascii_lower(*host);
  if (get_part(normal.get(), CURLUPART_USER) || get_part(normal.get(), CURLUPART_PASSWORD)) {
    curl_url_set(normal.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(normal.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(normal.get(), CURLUPART_OPTIONS, nullptr, 0);
    auto shown = get_part(normal.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
    if (!shown) return result;
    result.shown = std::move(*shown);
  }

  if (result.scheme != "http" && result.scheme != "https") {
    result.kind = ParsedUrl::Kind::unsupported_scheme;
    return result;
  }
  if (result.host.empty()) return result;  // not reached for http(s): libcurl refuses those already
  const auto port = get_part(normal.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!port) return result;
  result.port = std::strtol(port->c_str(), nullptr, 10);
  result.kind = ParsedUrl::Kind::http;
  return result;
}

}  // namespace

ParsedUrl parse_url(std::string_view text) {
  // The normal form must read back as itself. A reading decodes what it finds percent-encoded in a host
  // ("http://%3%311" holds "%311", which the next reading takes for "11", and the one after that for
  // 0.0.0.11), so the form is read again until it stays the same; one that keeps changing is refused.
  ParsedUrl url = read_url(text);
  for (int round = 0; round < 3; ++round) {
    if (url.kind == ParsedUrl::Kind::invalid) return url;
    ParsedUrl again = read_url(url.href);
    if (again.kind == url.kind && again.href == url.href && again.host == url.host && again.port == url.port) return url;
    url = std::move(again);
  }
  return ParsedUrl{};
}

bool same_origin(const ParsedUrl& a, const ParsedUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace kestrin::http
