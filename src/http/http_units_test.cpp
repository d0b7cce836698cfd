// The pure parts of native_http_fetch, without any server: reason phrases, UTF-8 decoding, URL
// normalising, request checks, header lines, redirect rules, proxy choice, reply headers and to_json.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http_proxy.hpp"
#include "http_request.hpp"
#include "http_response_head.hpp"
#include "http_text.hpp"
#include "http_url.hpp"
#include "native_http_fetch.hpp"
#include "records.hpp"

namespace kestrin {
namespace {

using http::HeaderList;
using http::ParsedUrl;

// --- reason_phrase -----------------------------------------------------------------------------------------

TEST(ReasonPhrase, StandardCodesHaveTheirCommonNames) {
  // A sample from each class from 1xx to 5xx, including 418 and 511. The comparison is exact, so
  // the spelling and letter case of each phrase matter.
  const std::vector<std::pair<int, std::string_view>> table{
      {100, "Continue"},
      {200, "OK"},
      {201, "Created"},
      {204, "No Content"},
      {206, "Partial Content"},
      {301, "Moved Permanently"},
      {304, "Not Modified"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {404, "Not Found"},
      {413, "Payload Too Large"},
      {418, "I'm a teapot"},
      {422, "Unprocessable Entity"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {503, "Service Unavailable"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, phrase] : table) EXPECT_EQ(reason_phrase(code), phrase) << code;
}

TEST(ReasonPhrase, CodesWithoutAStandardPhraseAreEmpty) {
  // Codes outside every class, gaps inside a class (209, 306, 419, 509) and out-of-range values
  // such as -1 and 65535 must all give an empty string, not a phrase chosen for the whole class.
  for (const int code : {0, 1, 99, 199, 209, 299, 306, 399, 419, 499, 509, 599, 999, -1, 65535}) {
    EXPECT_EQ(reason_phrase(code), "") << code;
  }
}

// --- decode_utf8_lossy -------------------------------------------------------------------------------------

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

// Builds `times` copies of the three-byte U+FFFD, so r(3) is nine bytes. The expected outputs
// count replacements this way.
std::string r(int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += R;
  return out;
}

// A lead byte followed by a valid but cut-short prefix gives one replacement. A lead that can
// never begin that sequence (C0, C1, F5, or E0 80, ED A0, F0 80, F4 90) is replaced alone, and
// each following continuation byte gets its own. In table 3-8: F1 80 80 is cut by E1 (one), E1 80
// by C2 (one), C2 by 62 (one), then 80 alone (one) and 80 BF (two).
TEST(DecodeUtf8Lossy, ReplacesEachMaximalInvalidSubpartOnce) {
  struct Case {
    std::string in;
    std::string out;
    const char* what;
  };
  const std::vector<Case> table{
      // valid text is unchanged
      {"", "", "empty"},
      {"plain ascii", "plain ascii", "ascii"},
      {std::string("a\0b", 3), std::string("a\0b", 3), "NUL is valid"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "2-, 3- and 4-byte"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "U+10FFFF"},
      // single bad bytes
      {"\xFF", r(1), "0xFF"},
      {"a\x80z", "a" + r(1) + "z", "stray continuation"},
      {"\x80\xBF", r(2), "two stray continuations"},
      {"\xC1\xBF", r(2), "C1 is never a lead"},
      {"\xF5\x80", r(2), "F5 is never a lead"},
      // overlong, surrogate and out-of-range forms: the lead alone, then each byte
      {"\xC0\xAF", r(2), "overlong 2-byte"},
      {"\xE0\x80\xAF", r(3), "overlong 3-byte"},
      {"\xED\xA0\x80", r(3), "surrogate"},
      {"\xF0\x80\x80\x80", r(4), "overlong 4-byte"},
      {"\xF4\x90\x80\x80", r(4), "above U+10FFFF"},
      // sequences cut short: the valid prefix is one replacement
      {"\xE2\x82", r(1), "3-byte cut at end"},
      {"\xF0\x9F\x98", r(1), "4-byte cut at end"},
      {"\xF0\x9F\x98x", r(1) + "x", "4-byte cut by ASCII"},
      {"\xE2\x82\xE2\x82\xAC", r(1) + "\xE2\x82\xAC", "cut by a new lead"},
      // Unicode 15 section 3.9, table 3-8
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + r(3) + "b" + r(1) + "c" + r(2) + "d", "table 3-8"},
  };
  for (const auto& c : table) {
    // The view-taking decoder and the owned-buffer variant must agree byte for byte. The owned
    // variant takes its argument by value, so c.in is copied here and stays readable for the
    // message.
    EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.what;
    EXPECT_EQ(http::decode_utf8_lossy_owned(c.in), c.out) << c.what;
  }
}

TEST(DecodeUtf8Lossy, LongValidTextPassesThrough) {
  std::string text;
  // A thousand repeats give a large mixed text of 2-, 3- and 4-byte characters, which must come
  // back equal.
  for (int i = 0; i < 1000; ++i) text += "Grüße, 世界 🌍 ";
  EXPECT_EQ(decode_utf8_lossy(text), text);
  std::string broken = text;
  // The 0xFF may land inside a multi-byte character. The check therefore asks only that some
  // U+FFFD appears, not where or how many.
  broken[broken.size() / 2 + 1] = '\xFF';
  EXPECT_NE(decode_utf8_lossy(broken).find(R), std::string::npos);
}

// --- map_method --------------------------------------------------------------------------------------------

TEST(HttpMapMethod, UpperCasesAndFallsBackToGet) {
  // Any letter case of GET, POST, PUT, PATCH, DELETE and HEAD is upper-cased. Anything else falls
  // back to GET instead of failing, including OPTIONS, TRACE, CONNECT, names with spaces around
  // them and non-ASCII letters.
  const std::vector<std::pair<std::string, std::string>> table{
      {"get", "GET"},     {"Get", "GET"},       {"GET", "GET"},       {"post", "POST"}, {"Put", "PUT"},
      {"patch", "PATCH"}, {"DELETE", "DELETE"}, {"delete", "DELETE"}, {"head", "HEAD"}, {"HEAD", "HEAD"},
      {"OPTIONS", "GET"}, {"options", "GET"},   {"", "GET"},          {"POTS", "GET"},  {"TRACE", "GET"},
      {"CONNECT", "GET"}, {" post", "GET"},     {"post ", "GET"},     {"PÖST", "GET"},
  };
  // The quotes around the input make leading or trailing spaces visible in a failure message.
  for (const auto& [in, out] : table) EXPECT_EQ(http::map_method(in), out) << '"' << in << '"';
}

// --- parse_url ---------------------------------------------------------------------------------------------

TEST(HttpParseUrl, NormalisesHttpUrls) {
  // Normal forms expected: scheme and host in lower case, default ports 80 and 443 dropped, "/"
  // for an empty path, outer whitespace trimmed and inner tab and newline removed. Bytes in each
  // component's encode set are percent-encoded (braces only in the path, the quote only in the
  // query), and existing %XX is kept even when malformed. Dot segments are resolved, and a
  // non-ASCII host becomes its xn-- form whether typed raw or percent-encoded.
  const std::vector<std::pair<std::string, std::string>> table{
      {"http://example.com", "http://example.com/"},
      {"HTTP://Example.COM", "http://example.com/"},
      {"https://DB.example.org/v1/schema", "https://db.example.org/v1/schema"},
      {"http://example.com:80/a", "http://example.com/a"},
      {"https://example.com:443", "https://example.com/"},
      {"https://example.com:8443", "https://example.com:8443/"},
      {"http://example.com:8080/v1?x=1#top", "http://example.com:8080/v1?x=1#top"},
      {"  http://example.com/\t\n ", "http://example.com/"},
      {"http://exa\tmple.com/a\nb", "http://example.com/ab"},
      {"http://h/a b?q=1 2#f g", "http://h/a%20b?q=1%202#f%20g"},
      {"http://h/%41%zz", "http://h/%41%zz"},
      {"http://h/a/./b/../c", "http://h/a/c"},
      {"http://h/\xC3\xA4", "http://h/%C3%A4"},
      {"http://h/{x}?'y'", "http://h/%7Bx%7D?%27y%27"},
      {"http://127.0.0.1:8083/v1/meta", "http://127.0.0.1:8083/v1/meta"},
      {"http://[::1]:80/", "http://[::1]/"},
      {"http://user:pw@h/", "http://user:pw@h/"},
      {"http:/example.com", "http://example.com/"},
      {"http://b%C3%BCcher.example/", "http://xn--bcher-kva.example/"},
      {"http://%41.example/", "http://a.example/"},
      {"http:/%3%311#f", "http://0.0.0.11/#f"},
      {"http://b\xC3\xBC"
       "cher.example/",
       "http://xn--bcher-kva.example/"},
  };
  for (const auto& [in, href] : table) {
    const ParsedUrl url = http::parse_url(in);
    // Every row must be accepted as http(s), not just produce the right text.
    EXPECT_EQ(url.kind, ParsedUrl::Kind::http) << in;
    EXPECT_EQ(url.href, href) << in;
  }
}

TEST(HttpParseUrl, OriginParts) {
  // The scheme and host come back lower-cased, and the port is filled with the scheme's default
  // when none is written.
  const ParsedUrl a = http::parse_url("HTTPS://Example.com/x");
  EXPECT_EQ(a.scheme, "https");
  EXPECT_EQ(a.host, "example.com");
  EXPECT_EQ(a.port, 443);
  const ParsedUrl b = http::parse_url("http://example.com:8080/");
  EXPECT_EQ(b.port, 8080);
  // The host of a URL whose normal form still changes it: the origin is that of the normal form.
  const ParsedUrl c = http::parse_url("http:/%31#f");
  EXPECT_EQ(c.href, "http://0.0.0.1/#f");
  EXPECT_EQ(c.host, "0.0.0.1");
  // Reading the href again must give the same scheme, host and port, which shows the host field
  // agrees with the normal form.
  EXPECT_TRUE(http::same_origin(c, http::parse_url(c.href)));
  const std::vector<std::tuple<std::string, std::string, bool>> table{
      {"http://h/a", "http://h/b?c", true},
      {"http://h/", "http://h:80/", true},
      {"http://H/", "http://h/", true},
      {"https://h/", "https://h:443/x", true},
      {"http://h/", "https://h/", false},
      {"http://h/", "http://h:81/", false},
      {"http://h/", "http://g/", false},
      {"http://localhost:9/", "http://127.0.0.1:9/", false},
      {"http://h.example/", "http://sub.h.example/", false},
  };
  for (const auto& [x, y, same] : table) {
    EXPECT_EQ(http::same_origin(http::parse_url(x), http::parse_url(y)), same) << x << " vs " << y;
  }
}

TEST(HttpParseUrl, RefusesWhatIsNotAnAbsoluteUrlWithAHost) {
  // Refused inputs: no scheme, scheme-relative or path-only text, an empty host, a port out of
  // range or not numeric, a space in the host, a scheme with no host ("mailto",
  // "http:example.com"), and a host built from a malformed percent sequence.
  for (const char* in : {"", "   ", "example.com", "example.com/v1", "localhost:8080", "//example.com/", "/v1/schema",
                         "http://", "https://", "http://:80/", "http://127.0.0.1:99999/", "http://exa mple.com/",
                         "http://h:port/", "mailto:a@b.c", "http:example.com", "http://%30%f%30#f"}) {
    EXPECT_EQ(http::parse_url(in).kind, ParsedUrl::Kind::invalid) << '"' << in << '"';
  }
}

TEST(HttpParseUrl, NamesOtherSchemes) {
  const std::vector<std::pair<std::string, std::string>> table{
      {"ftp://Example.com/x", "ftp://example.com/x"},
      {"FILE:///etc/passwd", "file:///etc/passwd"},
      {"foo://Bar", "foo://bar/"},
      {"ws://h/socket", "ws://h/socket"},
  };
  for (const auto& [in, href] : table) {
    const ParsedUrl url = http::parse_url(in);
    // The kind is unsupported_scheme, not invalid, which is what lets the request error quote the
    // href.
    EXPECT_EQ(url.kind, ParsedUrl::Kind::unsupported_scheme) << in;
    EXPECT_EQ(url.href, href) << in;
  }
}

// --- prepare_request ---------------------------------------------------------------------------------------

std::string prepare_error(const NativeHttpRequest& request) {
  // prepare_request returns either an error message or a PreparedRequest. Success maps to
  // "(prepared)" so one table column covers both outcomes.
  const auto result = http::prepare_request(request);
  if (const auto* message = std::get_if<std::string>(&result)) return *message;
  return "(prepared)";
}

TEST(HttpPrepareRequest, FailureMessages) {
  struct Case {
    NativeHttpRequest request;
    std::string error;
  };
  // URLs that cannot be read give a bare "builder error". Only an unsupported scheme adds the
  // normal form in parentheses. A header name must be a non-empty token. A value may not hold CR,
  // LF, NUL, DEL or other controls except tab, so it cannot open a new header line.
  const std::vector<Case> table{
      {{"example.com", "GET", {}, {}}, "builder error"},
      {{"", "GET", {}, {}}, "builder error"},
      {{"http://", "GET", {}, {}}, "builder error"},
      {{"ftp://Example.com/x", "GET", {}, {}}, "builder error for url (ftp://example.com/x)"},
      {{"file:///etc/passwd", "GET", {}, {}}, "builder error for url (file:///etc/passwd)"},
      {{"http://h/", "GET", {{"Bad Name", "x"}}, {}}, "builder error"},
      {{"http://h/", "GET", {{"", "x"}}, {}}, "builder error"},
      {{"http://h/", "GET", {{"X:Y", "x"}}, {}}, "builder error"},
      {{"http://h/", "GET", {{"X-A", "ok\r\nX-Injected: 1"}}, {}}, "builder error"},
      {{"http://h/", "GET", {{"X-A", "line\nfeed"}}, {}}, "builder error"},
      {{"http://h/", "GET", {{"X-A", "carriage\rreturn"}}, {}}, "builder error"},
      {{"http://h/", "GET", {{"X-A", std::string("nul\0byte", 8)}}, {}}, "builder error"},
      {{"http://h/", "GET", {{"X-A", "del\x7F"}}, {}}, "builder error"},
      {{"http://h/", "GET", {{"X-A", "bell\a"}}, {}}, "builder error"},
      // an invalid header is found before the scheme
      {{"ftp://h/", "GET", {{"X-A", "a\nb"}}, {}}, "builder error"},
      // allowed: tab, obs-text (UTF-8), empty values, every token character
      {{"http://h/",
        "GET",
        {{"X-A", "tab\there"},
         {"X-B",
          "Gr\xC3\xBC\xC3\x9F"
          "e"},
         {"X-C", ""}},
        {}},
       "(prepared)"},
      {{"http://h/", "GET", {{"!#$%&'*+-.^_`|~09azAZ", "v"}}, {}}, "(prepared)"},
  };
  // The URL is printed with a failure because many rows share the same header cases.
  for (const auto& c : table) EXPECT_EQ(prepare_error(c.request), c.error) << c.request.url;
}

TEST(HttpPrepareRequest, KeepsHeadersAndBodyAsGiven) {
  // An empty std::string body is a body, as opposed to an absent optional.
  const NativeHttpRequest request{"HTTP://H/x", "patch", {{"X-A", "1"}, {"x-a", "2"}}, std::string()};
  const auto result = http::prepare_request(request);
  ASSERT_TRUE(std::holds_alternative<http::PreparedRequest>(result));
  const auto& prepared = std::get<http::PreparedRequest>(result);
  EXPECT_EQ(prepared.url.href, "http://h/x");
  // The method is upper-cased as in map_method, and the URL is normalised.
  EXPECT_EQ(prepared.method, "PATCH");
  // Headers are neither merged nor reordered: names that differ only in case both stay.
  EXPECT_EQ(prepared.headers, (HeaderList{{"X-A", "1"}, {"x-a", "2"}}));
  // An empty body stays present as "" rather than becoming nullopt.
  EXPECT_EQ(prepared.body, std::optional<std::string>(""));
}

// --- curl_header_lines -------------------------------------------------------------------------------------

TEST(HttpCurlHeaderLines, AddsAcceptAndSuppressesLibcurlDefaults) {
  struct Case {
    HeaderList headers;
    bool body;
    std::vector<std::string> lines;
  };
  const std::vector<Case> table{
      {{}, false, {"Accept: */*", "Expect:"}},
      {{}, true, {"Accept: */*", "Content-Type:", "Expect:"}},
      {{{"accept", "application/json"}}, false, {"accept: application/json", "Expect:"}},
      {{{"Content-Type", "application/json"}}, true, {"Accept: */*", "Content-Type: application/json", "Expect:"}},
      {{{"X-A", "1"}, {"x-a", "2"}, {"X-B", ""}, {"X-C", "  "}},
       false,
       {"Accept: */*", "X-A: 1", "x-a: 2", "X-B;", "X-C;", "Expect:"}},
      {{{"EXPECT", "100-continue"}}, false, {"Accept: */*", "EXPECT: 100-continue"}},
  };
  for (const auto& c : table) EXPECT_EQ(http::curl_header_lines(c.headers, c.body), c.lines);
}

// --- redirects ---------------------------------------------------------------------------------------------

TEST(HttpRedirects, StatusesFollowed) {
  // The loop covers every code from 100 to 599, so 300, 304, 305 and 306 are shown not to be
  // followed.
  for (int status = 100; status < 600; ++status) {
    const bool expected = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    EXPECT_EQ(http::is_redirect_status(status), expected) << status;
  }
}

TEST(HttpRedirects, MethodRules) {
  struct Case {
    int status;
    std::string method;
    std::string next_method;
    bool keeps_body;
  };
  // 301 and 302 turn only POST into GET. 303 turns every method but HEAD into GET. 307 and 308
  // keep method and body. Wherever the body is dropped, it becomes nullopt.
  const std::vector<Case> table{
      {301, "POST", "GET", false},     {302, "POST", "GET", false},   {303, "POST", "GET", false},
      {301, "PUT", "PUT", true},       {302, "PATCH", "PATCH", true}, {303, "PUT", "GET", false},
      {303, "DELETE", "GET", false},   {303, "GET", "GET", false},    {303, "HEAD", "HEAD", true},
      {301, "HEAD", "HEAD", true},     {307, "POST", "POST", true},   {308, "POST", "POST", true},
      {307, "DELETE", "DELETE", true}, {308, "GET", "GET", true},
  };
  for (const auto& c : table) {
    std::string method = c.method;
    std::optional<std::string> body = "payload";
    HeaderList headers{
        {"content-type", "application/json"}, {"X-Keep", "1"}, {"Content-Length", "7"}, {"Content-Encoding", "gzip"}};
    http::apply_redirect_method(c.status, method, body, headers);
    EXPECT_EQ(method, c.next_method) << c.status << ' ' << c.method;
    EXPECT_EQ(body.has_value(), c.keeps_body) << c.status << ' ' << c.method;
    // Dropping the body also removes the header naming its type (in any letter case),
    // Content-Length and Content-Encoding. Of the four headers only X-Keep is left. When the body
    // stays, all four remain.
    EXPECT_EQ(headers.size(), c.keeps_body ? 4U : 1U) << c.status << ' ' << c.method;
  }
}

TEST(HttpRedirects, CredentialHeaders) {
  for (const char* name :
       {"Authorization", "authorization", "AUTHORIZATION", "X-Weaviate-Api-Key", "x-weaviate-api-key",
        "X-OpenAI-Api-Key", "x-openai-api-key", "X-Cohere-Api-Key", "X-Api-Key", "Proxy-Authorization", "Cookie"}) {
    // Names are matched without regard to case.
    EXPECT_TRUE(http::is_credential_header(name)) << name;
  }
  for (const char* name : {"Accept", "Content-Type", "X-Weaviate-Cluster-Url", "X-Api-Keys", "Api-Key", "X-Request-Id",
                           "Authorization-Hint", "Set-Cookie"}) {
    // The match is on whole names: "X-Api-Keys", "Authorization-Hint" and "Set-Cookie" contain
    // credential names but are kept.
    EXPECT_FALSE(http::is_credential_header(name)) << name;
  }
  HeaderList headers{{"Authorization", "Bearer k"}, {"X-A", "1"}, {"x-weaviate-api-key", "k"}, {"X-B", "2"}};
  http::drop_credential_headers(headers);
  // Removal keeps the remaining headers in their original order.
  EXPECT_EQ(headers, (HeaderList{{"X-A", "1"}, {"X-B", "2"}}));
}

// --- choose_proxy ------------------------------------------------------------------------------------------

http::ProxyChoice proxy_for(std::string_view scheme, const std::map<std::string, std::string>& env) {
  // choose_proxy reads variables through the callback it is given. Here a name missing from the
  // map returns nullopt, so no process environment is read.
  return http::choose_proxy(scheme, [&](const char* name) -> std::optional<std::string> {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

TEST(HttpChooseProxy, PrecedenceOfTheVariables) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string http;
    std::string https;
  };
  // The lower-case name wins over the upper-case one, and an empty lower-case value counts as
  // unset. The scheme's own variable wins over ALL_PROXY for that scheme only: in the last row,
  // http gets h:1 and https gets a:1. HTTPS_PROXY never applies to http.
  const std::vector<Case> table{
      {{}, "", ""},
      {{{"HTTP_PROXY", "http://upper:1"}}, "http://upper:1", ""},
      {{{"http_proxy", "http://lower:1"}}, "http://lower:1", ""},
      {{{"http_proxy", "http://lower:1"}, {"HTTP_PROXY", "http://upper:1"}}, "http://lower:1", ""},
      {{{"http_proxy", ""}, {"HTTP_PROXY", "http://upper:1"}}, "http://upper:1", ""},
      {{{"HTTPS_PROXY", "http://s:1"}}, "", "http://s:1"},
      {{{"https_proxy", "http://s:2"}, {"HTTPS_PROXY", "http://s:1"}}, "", "http://s:2"},
      {{{"ALL_PROXY", "socks5://a:1"}}, "socks5://a:1", "socks5://a:1"},
      {{{"all_proxy", "http://a:2"}, {"ALL_PROXY", "http://a:1"}}, "http://a:2", "http://a:2"},
      {{{"ALL_PROXY", "http://a:1"}, {"HTTP_PROXY", "http://h:1"}}, "http://h:1", "http://a:1"},
  };
  for (const auto& c : table) {
    EXPECT_EQ(proxy_for("http", c.env).proxy, c.http);
    EXPECT_EQ(proxy_for("https", c.env).proxy, c.https);
  }
}

TEST(HttpChooseProxy, Exceptions) {
  // With no variable set, no_proxy is empty.
  EXPECT_EQ(proxy_for("http", {}).no_proxy, "");
  // The list is passed through as its text, not split or checked.
  EXPECT_EQ(proxy_for("http", {{"NO_PROXY", "a.example,127.0.0.1"}}).no_proxy, "a.example,127.0.0.1");
  // The same lower-case-first rule as for the proxy variables decides between no_proxy and
  // NO_PROXY.
  EXPECT_EQ(proxy_for("https", {{"no_proxy", "b"}, {"NO_PROXY", "a"}}).no_proxy, "b");
}

// --- ResponseHeadReader ------------------------------------------------------------------------------------

http::ResponseHeadReader read_head(const std::vector<std::string>& lines) {
  http::ResponseHeadReader reader;
  // Each line is fed on its own and still ends in CRLF.
  for (const auto& line : lines) reader.feed(line);
  return reader;
}

TEST(ResponseHeadReader, KeepsTheLastAcceptableValueOfTheFinalHead) {
  // The interim 100 head is discarded. Names are lower-cased, and a later accepted duplicate
  // replaces an earlier one (set-cookie ends as b=2). A value with a byte above 0x7E is dropped,
  // so X-Bad is gone and X-Dup keeps "first". Outer whitespace is trimmed but inner tabs stay, and
  // an empty value is kept. Bad names, folded lines, lines without a colon and lines after the
  // final blank line are ignored.
  const auto reader = read_head({
      "HTTP/1.1 100 Continue\r\n",
      "X-Interim: 1\r\n",
      "\r\n",
      "HTTP/1.1 200 OK\r\n",
      "Content-Type: text/plain\r\n",
      "Set-Cookie: a=1\r\n",
      "set-cookie: b=2\r\n",
      "X-Bad: caf\xC3\xA9\r\n",
      "X-Good: fine\r\n",
      "X-Dup: first\r\n",
      "X-Dup: s\xE9"
      "cond\r\n",
      "X-Tab:\ta\tb \r\n",
      "X-Empty:\r\n",
      "Bad Name: x\r\n",
      " folded continuation\r\n",
      "no colon here\r\n",
      "\r\n",
      "X-Trailer: after the body\r\n",
      "\r\n",
  });
  EXPECT_TRUE(reader.complete());
  EXPECT_EQ(reader.status(), 200);
  const std::map<std::string, std::string> expected{
      {"content-type", "text/plain"},
      {"set-cookie", "b=2"},
      {"x-good", "fine"},
      {"x-dup", "first"},
      {"x-tab", "a\tb"},
      {"x-empty", ""},
  };
  EXPECT_EQ(reader.headers(), expected);
}

TEST(ResponseHeadReader, EachStatusLineStartsAfresh) {
  const auto reader = read_head({"HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "X-Hop: 0\r\n", "\r\n",
                                 "HTTP/1.1 404 Not Found\r\n", "X-Hop: 1\r\n", "\r\n"});
  EXPECT_TRUE(reader.complete());
  // A redirect counts as a final head, so the reader stops there and the 404 lines do not replace
  // it.
  EXPECT_EQ(reader.status(), 302);  // complete after the first final head; what follows is not read
  const auto interim = read_head({"HTTP/1.1 103 Early Hints\r\n", "Link: </a>\r\n", "\r\n"});
  // A 1xx head alone never completes the reader, even after its blank line.
  EXPECT_FALSE(interim.complete());
  const auto cut = read_head({"HTTP/1.1 200 OK\r\n", "X-A: 1\r\n"});
  // Without the closing blank line the head is not complete.
  EXPECT_FALSE(cut.complete());
}

// --- to_json -----------------------------------------------------------------------------------------------

TEST(NativeHttpResponseJson, KeysInDeclarationOrderAndErrorOnlyOnFailure) {
  NativeHttpResponse ok;
  ok.ok = true;
  ok.status = 200;
  ok.status_text = "OK";
  ok.headers = {{"content-type", "application/json"}, {"x-a", "1"}};
  ok.body = "{\"a\":1}";
  // Keys come out in a fixed order (ok, status, statusText, headers, body), and there is no error
  // key when error is unset.
  EXPECT_EQ(to_json(ok).dump(),
            R"({"ok":true,"status":200,"statusText":"OK","headers":{"content-type":"application/json","x-a":"1"},)"
            R"("body":"{\"a\":1}"})");

  NativeHttpResponse failed;
  // A default response plus only an error gives ok false, status 0 and empty fields, with the
  // error key last.
  failed.error = "builder error";
  EXPECT_EQ(to_json(failed).dump(),
            R"({"ok":false,"status":0,"statusText":"","headers":{},"body":"","error":"builder error"})");

  NativeHttpResponse not_found;
  not_found.status = 404;
  not_found.status_text = "Not Found";
  not_found.body = "nope \xE2\x82\xAC";
  const auto json = to_json(not_found);
  // A non-2xx reply without an error set has no error key. A failed status alone is not reported
  // as an error.
  EXPECT_FALSE(json.contains("error"));
  EXPECT_EQ(json["status"], 404);
  EXPECT_EQ(json["body"], "nope \xE2\x82\xAC");
  // A body holding valid multi-byte UTF-8 must serialise without throwing.
  EXPECT_NO_THROW(static_cast<void>(json.dump()));
}

}  // namespace
}  // namespace kestrin
