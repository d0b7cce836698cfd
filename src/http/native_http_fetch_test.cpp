// native_http_fetch against real local servers: cpp-httplib for ordinary replies, a raw TCP server for
// exact request bytes and for replies a real server would not send, a tiny in-test proxy, and TLS servers
// with throw-away certificates. This executable links the library with a CA list that also holds a
// unit-test CA made at build time (see http.cmake); the release CA list is checked by http_ca_bundle_test.
#include "native_http_fetch.hpp"

#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands.hpp"
#include "http_test_support.hpp"
#include "worker_pool.hpp"
#include "records.hpp"

// Sanitizers keep shadow memory: neither memory limits nor resident-memory checks mean anything under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTRIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESTRIN_SANITIZED 1
#endif
#endif

namespace kestrin {
namespace {

using http_test::HttplibServer;
using http_test::RawRequest;
using http_test::RawServer;
using http_test::ScopedEnv;
using http_test::TempDir;

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

NativeHttpRequest request(std::string url, std::string method = "GET",
                          std::vector<std::pair<std::string, std::string>> headers = {},
                          std::optional<std::string> body = std::nullopt) {
  return {std::move(url), std::move(method), std::move(headers), std::move(body)};
}

/// Percent-encodes a query parameter value.
std::string q(const std::string& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

void expect_failure(const NativeHttpResponse& response, const std::string& error) {
  EXPECT_FALSE(response.ok);
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.status_text, "");
  EXPECT_TRUE(response.headers.empty());
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.error, std::optional<std::string>(error));
}

/// A server with the endpoints most tests use:
///   /status/N      status N, body "status N" (none for 204 and 304)
///   /chain/N       302 to /chain/N-1; /chain/0 answers "end"
///   /echo          any method: "METHOD\n" + a "name: value" line per header (lower-case names) + "\n" + body
///   /redirect/N    any method: status N with Location: /echo
///   /to?url=U&status=N   status N (default 302) with Location: U
std::unique_ptr<httplib::Server> make_test_server(std::unique_ptr<httplib::Server> server = nullptr) {
  if (!server) server = std::make_unique<httplib::Server>();
  server->Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    if (res.status != 204 && res.status != 304) res.set_content("status " + std::string(req.matches[1]), "text/plain");
  });
  server->Get(R"(/chain/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const int n = std::stoi(req.matches[1]);
    if (n == 0) {
      res.set_content("end", "text/plain");
    } else {
      res.set_redirect("/chain/" + std::to_string(n - 1), 302);
    }
  });
  const auto echo = [](const httplib::Request& req, httplib::Response& res) {
    std::string text = req.method + "\n";
    for (const auto& [name, value] : req.headers) {
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      text += lower + ": " + value + "\n";
    }
    res.set_content(text + "\n" + req.body, "text/plain");
  };
  const auto redirect = [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    res.set_header("Location", "/echo");
  };
  const auto to = [](const httplib::Request& req, httplib::Response& res) {
    res.status = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 302;
    res.set_header("Location", req.get_param_value("url"));
  };
  server->Get("/echo", echo).Post("/echo", echo).Put("/echo", echo).Patch("/echo", echo).Delete("/echo", echo);
  server->Get(R"(/redirect/(\d+))", redirect)
      .Post(R"(/redirect/(\d+))", redirect)
      .Put(R"(/redirect/(\d+))", redirect)
      .Delete(R"(/redirect/(\d+))", redirect);
  server->Get("/to", to).Post("/to", to);
  return server;
}

// --- Status, headers, body ---------------------------------------------------------------------------------

TEST(NativeHttpFetch, StatusesAndReasonPhrases) {
  HttplibServer server(make_test_server());
  struct Case {
    int status;
    bool ok;
    std::string text;
    std::string body;
  };
  const std::vector<Case> table{
      {200, true, "OK", "status 200"},
      {201, true, "Created", "status 201"},
      {204, true, "No Content", ""},
      {299, true, "", "status 299"},
      {404, false, "Not Found", "status 404"},
      {418, false, "I'm a teapot", "status 418"},
      {422, false, "Unprocessable Entity", "status 422"},
      {500, false, "Internal Server Error", "status 500"},
      {599, false, "", "status 599"},
  };
  for (const auto& c : table) {
    const auto response = native_http_fetch(request(server.url("/status/" + std::to_string(c.status))));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.ok, c.ok) << c.status;
    EXPECT_EQ(response.status_text, c.text) << c.status;
    EXPECT_EQ(response.body, c.body) << c.status;
    EXPECT_EQ(response.error, std::nullopt) << c.status;
    EXPECT_FALSE(to_json(response).contains("error")) << c.status;
  }
}

TEST(NativeHttpFetch, TwoSetCookieLinesKeepTheSecond) {
  auto server_impl = std::make_unique<httplib::Server>();
  server_impl->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "first=1");
    res.set_header("Set-Cookie", "second=2");
    res.set_content("ok", "text/plain");
  });
  HttplibServer server(std::move(server_impl));
  const auto response = native_http_fetch(request(server.url("/")));
  EXPECT_EQ(response.headers.at("set-cookie"), "second=2");
  EXPECT_EQ(response.headers.at("content-type"), "text/plain");
}

TEST(NativeHttpFetch, HeaderValueWithByteAbove7EIsMissing) {
  RawServer server(RawServer::reply(RawServer::response(
      200,
      "X-Latin1: caf\xE9\r\nX-Utf8: caf\xC3\xA9\r\nX-Plain: yes\r\nX-Tab: a\tb\r\nX-Dup: good\r\nX-Dup: b\xE4"
      "d\r\n",
      "body")));
  const auto response = native_http_fetch(request(server.url("/")));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.count("x-latin1"), 0U);
  EXPECT_EQ(response.headers.count("x-utf8"), 0U);
  EXPECT_EQ(response.headers.at("x-plain"), "yes");
  EXPECT_EQ(response.headers.at("x-tab"), "a\tb");
  EXPECT_EQ(response.headers.at("x-dup"), "good");  // the later line is skipped, the earlier value stays
  EXPECT_EQ(response.headers.at("content-length"), "4");
  EXPECT_EQ(response.body, "body");
}

TEST(NativeHttpFetch, OnlyTheFinalHeadCounts) {
  // An interim 103 head, then the final one with trailers after a chunked body.
  RawServer server(
      RawServer::reply("HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\n"
                       "HTTP/1.1 200 OK\r\nX-Final: 1\r\nTransfer-Encoding: chunked\r\nTrailer: X-Trailer\r\n\r\n"
                       "5\r\nhello\r\n0\r\nX-Trailer: late\r\n\r\n"));
  const auto response = native_http_fetch(request(server.url("/")));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "hello");
  EXPECT_EQ(response.headers.count("link"), 0U);
  EXPECT_EQ(response.headers.count("x-trailer"), 0U);
  EXPECT_EQ(response.headers.at("x-final"), "1");
}

TEST(NativeHttpFetch, BodyThatIsNotUtf8GetsReplacementCharacters) {
  auto server_impl = std::make_unique<httplib::Server>();
  server_impl->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string("a\xFF"
                                "b\xC3\x28"
                                "c\xF0\x9F\x98",
                                9),
                    "application/octet-stream");
  });
  HttplibServer server(std::move(server_impl));
  const auto response = native_http_fetch(request(server.url("/")));
  EXPECT_EQ(response.body, std::string("a") + R + "b" + R + "(c" + R);
  EXPECT_NO_THROW(static_cast<void>(to_json(response).dump()));
}

TEST(NativeHttpFetch, ContentIsNotDecodedAndNoCompressionIsAskedFor) {
  const std::string gzip_bytes("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8);
  RawServer server(RawServer::reply(RawServer::response(200, "Content-Encoding: gzip\r\n", gzip_bytes)));
  const auto response = native_http_fetch(request(server.url("/")));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.at("content-encoding"), "gzip");
  EXPECT_EQ(response.body, decode_utf8_lossy(gzip_bytes));  // as it arrived, not inflated
  ASSERT_EQ(server.requests().size(), 1U);
  EXPECT_TRUE(server.requests()[0].lines_named("Accept-Encoding").empty());
}

// --- The request -------------------------------------------------------------------------------------------

TEST(NativeHttpFetch, MethodMapping) {
  RawServer server(
      [](int fd, const RawRequest& req) { http_test::send_all(fd, RawServer::response(200, "", req.method())); });
  const std::vector<std::pair<std::string, std::string>> table{
      {"get", "GET"},       {"Get", "GET"},     {"GET", "GET"}, {"post", "POST"}, {"PUT", "PUT"},   {"patch", "PATCH"},
      {"Delete", "DELETE"}, {"OPTIONS", "GET"}, {"", "GET"},    {"gett", "GET"},  {"TRACE", "GET"}, {"head", "HEAD"},
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& [given, sent] = table[i];
    const auto response = native_http_fetch(request(server.url("/m"), given));
    ASSERT_TRUE(server.wait_for_requests(i + 1));
    const RawRequest seen = server.requests()[i];
    EXPECT_EQ(seen.request_line, sent + " /m HTTP/1.1") << '"' << given << '"';
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, sent == "HEAD" ? "" : sent) << given;  // a HEAD reply has no body
  }
}

TEST(NativeHttpFetch, BodiesArriveAsGiven) {
  RawServer server(RawServer::reply(RawServer::response(200, "", "ok")));
  struct Case {
    std::string method;
    std::optional<std::string> body;
    std::string request_line;
    std::optional<std::string> content_length;  // the header line, or none
    std::string arrived;
  };
  const std::vector<Case> table{
      {"GET", std::nullopt, "GET /b HTTP/1.1", std::nullopt, ""},  // absent (and JSON null) body
      {"POST", std::nullopt, "POST /b HTTP/1.1", std::nullopt, ""},
      {"DELETE", std::nullopt, "DELETE /b HTTP/1.1", std::nullopt, ""},
      {"POST", "", "POST /b HTTP/1.1", "Content-Length: 0", ""},  // empty text: an empty body
      {"GET", "", "GET /b HTTP/1.1", "Content-Length: 0", ""},
      {"POST", R"({"a":1})", "POST /b HTTP/1.1", "Content-Length: 7", R"({"a":1})"},
      {"PUT", "x", "PUT /b HTTP/1.1", "Content-Length: 1", "x"},
      {"PATCH", "\xC3\xA9", "PATCH /b HTTP/1.1", "Content-Length: 2", "\xC3\xA9"},
      {"GET", "q", "GET /b HTTP/1.1", "Content-Length: 1", "q"},  // GET with a body stays GET
      {"POST", std::string("a\0b", 3), "POST /b HTTP/1.1", "Content-Length: 3", std::string("a\0b", 3)},
      {"HEAD", "dropped", "HEAD /b HTTP/1.1", std::nullopt, ""},
      // large enough for libcurl to ask for "Expect: 100-continue" by itself, which it must not
      {"PUT", std::string(2 << 20, 'z'), "PUT /b HTTP/1.1", "Content-Length: 2097152", std::string(2 << 20, 'z')},
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& c = table[i];
    const auto response = native_http_fetch(request(server.url("/b"), c.method, {}, c.body));
    EXPECT_EQ(response.status, 200);
    ASSERT_TRUE(server.wait_for_requests(i + 1));
    const RawRequest seen = server.requests()[i];
    EXPECT_EQ(seen.request_line, c.request_line) << i;
    const auto lengths = seen.lines_named("Content-Length");
    if (c.content_length) {
      EXPECT_EQ(lengths, std::vector<std::string>{*c.content_length}) << i;
    } else {
      EXPECT_TRUE(lengths.empty()) << i;
    }
    EXPECT_EQ(seen.body, c.arrived) << i;
    EXPECT_TRUE(seen.lines_named("Content-Type").empty()) << i;  // none is added for a body
    EXPECT_TRUE(seen.lines_named("Transfer-Encoding").empty()) << i;
    EXPECT_TRUE(seen.lines_named("Expect").empty()) << i;
  }
}

TEST(NativeHttpFetch, AcceptIsAddedOnlyWhenMissing) {
  RawServer server(RawServer::reply(RawServer::response(200, "", "ok")));
  native_http_fetch(request(server.url("/"), "GET", {{"X-A", "1"}}));
  native_http_fetch(request(server.url("/"), "GET", {{"accept", "application/json"}}));
  native_http_fetch(request(server.url("/"), "POST", {{"ACCEPT", ""}}, "{}"));
  ASSERT_TRUE(server.wait_for_requests(3));
  const auto seen = server.requests();
  EXPECT_EQ(seen[0].lines_named("Accept"), std::vector<std::string>{"Accept: */*"});
  EXPECT_EQ(seen[1].lines_named("Accept"), std::vector<std::string>{"accept: application/json"});
  EXPECT_EQ(seen[2].lines_named("Accept"), std::vector<std::string>{"ACCEPT:"});
}

TEST(NativeHttpFetch, HeadersAreSentInOrderEvenWhenNamesDifferOnlyInCase) {
  RawServer server(RawServer::reply(RawServer::response(200, "", "ok")));
  native_http_fetch(request(server.url("/"), "POST",
                            {{"X-First", "1"},
                             {"x-dup", "lower"},
                             {"X-Dup", "upper"},
                             {"Content-Type", "application/json"},
                             {"X-Empty", ""},
                             {"X-Utf8",
                              "Gr\xC3\xBC\xC3\x9F"
                              "e"},
                             {"X-Last", "z"}},
                            "{}"));
  ASSERT_TRUE(server.wait_for_requests(1));
  const auto seen = server.requests()[0];
  std::vector<std::string> ours;
  for (const auto& line : seen.header_lines) {
    if (line.rfind("X-", 0) == 0 || line.rfind("x-", 0) == 0 || line.rfind("Content-Type", 0) == 0)
      ours.push_back(line);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"X-First: 1", "x-dup: lower", "X-Dup: upper",
                                            "Content-Type: application/json", "X-Empty:",
                                            "X-Utf8: Gr\xC3\xBC\xC3\x9F"
                                            "e",
                                            "X-Last: z"}));
  EXPECT_TRUE(seen.lines_named("User-Agent").empty());
  EXPECT_EQ(seen.request_line, "POST / HTTP/1.1");  // HTTP/1.1 only
}

// --- Failures ----------------------------------------------------------------------------------------------

TEST(NativeHttpFetch, BuilderErrors) {
  expect_failure(native_http_fetch(request("example.com")), "builder error");
  expect_failure(native_http_fetch(request("localhost:8080/v1")), "builder error");
  expect_failure(native_http_fetch(request("http://")), "builder error");
  expect_failure(native_http_fetch(request("ftp://Example.com/file")),
                 "builder error for url (ftp://example.com/file)");
  expect_failure(native_http_fetch(request("file:///etc/passwd")), "builder error for url (file:///etc/passwd)");
  expect_failure(native_http_fetch(request("http://h/", "GET", {{"Bad Name", "x"}})), "builder error");
  EXPECT_EQ(to_json(native_http_fetch(request("example.com"))).dump(),
            R"({"ok":false,"status":0,"statusText":"","headers":{},"body":"","error":"builder error"})");
}

TEST(NativeHttpFetch, HeaderInjectionIsRefusedAndNothingIsSent) {
  RawServer server(RawServer::reply(RawServer::response(200, "", "ok")));
  for (const std::string& value : std::vector<std::string>{"ok\r\nX-Injected: 1", "ok\nX-Injected: 1",
                                                           "ok\rX-Injected: 1", std::string("ok\0x", 4)}) {
    expect_failure(native_http_fetch(request(server.url("/"), "GET", {{"X-Value", value}})), "builder error");
  }
  expect_failure(native_http_fetch(request(server.url("/"), "GET", {{"X-Injected: 1\r\nX-Name", "v"}})),
                 "builder error");
  // A valid request afterwards is the only one that arrives.
  EXPECT_EQ(native_http_fetch(request(server.url("/ok"))).status, 200);
  ASSERT_TRUE(server.wait_for_requests(1));
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(server.requests()[0].request_line, "GET /ok HTTP/1.1");
  EXPECT_TRUE(server.requests()[0].lines_named("X-Injected").empty());
}

TEST(NativeHttpFetch, HostThatDoesNotResolve) {
  expect_failure(native_http_fetch(request("http://no-such-host.invalid/")),
                 "error sending request for url (http://no-such-host.invalid/)");
  expect_failure(native_http_fetch(request("https://No-Such-Host.invalid:8443/v1?x=1")),
                 "error sending request for url (https://no-such-host.invalid:8443/v1?x=1)");
}

TEST(NativeHttpFetch, ConnectionRefused) {
  const std::string url = "http://127.0.0.1:" + std::to_string(http_test::closed_port()) + "/x";
  expect_failure(native_http_fetch(request(url)), "error sending request for url (" + url + ")");
}

TEST(NativeHttpFetch, ReplyCutOffMidBodyFails) {
  const std::vector<std::pair<std::string, std::string>> table{
      {"content-length cut", "HTTP/1.1 200 OK\r\nX-Kept: yes\r\nContent-Length: 100\r\n\r\npartial"},
      {"chunked cut", "HTTP/1.1 200 OK\r\nX-Kept: yes\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n40\r\nabc"},
      {"bad chunk", "HTTP/1.1 200 OK\r\nX-Kept: yes\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n"},
  };
  for (const auto& [what, bytes] : table) {
    SCOPED_TRACE(what);
    RawServer server(RawServer::reply(bytes));
    expect_failure(native_http_fetch(request(server.url("/cut"))),
                   "error reading a body from connection for url (" + server.url("/cut") + ")");
  }
  // The connection reset (RST) in the middle of the body.
  RawServer reset([](int fd, const RawRequest&) {
    http_test::send_all(fd, "HTTP/1.1 404 Not Found\r\nX-Kept: yes\r\nContent-Length: 1000\r\n\r\nsome");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  });
  expect_failure(native_http_fetch(request(reset.url("/"))),
                 "error reading a body from connection for url (" + reset.url("/") + ")");
}

TEST(NativeHttpFetch, FailureMessagesNeverShowUserNameOrPassword) {
  const int closed = http_test::closed_port();
  RawServer cut(RawServer::reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"));
  HttplibServer chain(make_test_server());
  const std::string at = "kestrin-user:s3cr%21t@";
  const auto with_login = [&](const std::string& url) { return url.substr(0, 7) + at + url.substr(7); };
  const std::vector<std::pair<NativeHttpRequest, std::string>> table{
      {request("http://" + at + "127.0.0.1:" + std::to_string(closed) + "/x"),
       "error sending request for url (http://127.0.0.1:" + std::to_string(closed) + "/x)"},
      {request("ftp://" + at + "files.example/a"), "builder error for url (ftp://files.example/a)"},
      {request(with_login(cut.url("/cut"))), "error reading a body from connection for url (" + cut.url("/cut") + ")"},
      {request(with_login(chain.url("/chain/11"))), "error following redirect for url (" + chain.url("/chain/1") + ")"},
      {[&] {
         auto limited = request(with_login(chain.url("/status/200")));
         limited.max_body_bytes = 3;
         return limited;
       }(),
       "reply body larger than the limit of 3 bytes for url (" + chain.url("/status/200") + ")"},
  };
  for (const auto& [sent, error] : table) {
    SCOPED_TRACE(sent.url);
    const auto response = native_http_fetch(sent);
    expect_failure(response, error);
    EXPECT_EQ(response.error.value_or("").find("s3cr"), std::string::npos);
    EXPECT_EQ(response.error.value_or("").find("kestrin-user"), std::string::npos);
  }
  // The login is still sent: only the messages leave it out.
  RawServer echo(RawServer::reply(RawServer::response(200, "", "ok")));
  EXPECT_EQ(native_http_fetch(request(with_login(echo.url("/")))).body, "ok");
  ASSERT_EQ(echo.requests().size(), 1U);
  EXPECT_EQ(echo.requests()[0].lines_named("authorization"),
            std::vector<std::string>{"Authorization: Basic a2VzdHJpbi11c2VyOnMzY3IhdA=="});
}

// --- The reply size limit ----------------------------------------------------------------------------------

TEST(NativeHttpFetchLimit, BodiesUpToTheLimitArriveAndLargerOnesFail) {
  struct Case {
    const char* what;
    std::string reply;
    std::uint64_t limit;
    bool fits;
  };
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n4\r\nefgh\r\n0\r\n\r\n";
  const std::vector<Case> table{
      {"length, exactly the limit", RawServer::response(200, "", "abcdefgh"), 8, true},
      {"length, one byte over", RawServer::response(200, "", "abcdefghi"), 8, false},
      {"chunked, exactly the limit", chunked, 8, true},
      {"chunked, one byte over", chunked, 7, false},
      {"a limit of 0 takes an empty body", RawServer::response(204, "", ""), 0, true},
      {"a limit of 0 refuses one byte", RawServer::response(200, "", "a"), 0, false},
      {"an error status counts too", RawServer::response(500, "", "a long explanation"), 4, false},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    RawServer server(RawServer::reply(c.reply));
    auto sent = request(server.url("/r"));
    sent.max_body_bytes = c.limit;
    const auto response = native_http_fetch(sent);
    if (c.fits) {
      EXPECT_EQ(response.error, std::nullopt);
      EXPECT_EQ(response.body.size(), c.limit);
    } else {
      expect_failure(response, "reply body larger than the limit of " + std::to_string(c.limit) +
                                   (c.limit == 1 ? " byte" : " bytes") + " for url (" + server.url("/r") + ")");
    }
  }
}

std::unique_ptr<httplib::Server> endless_server() {
  auto server = std::make_unique<httplib::Server>();
  server->set_write_timeout(120, 0);
  static const std::string block(1 << 20, 'x');
  // 1 GiB either way, far more than the limit: announced by a Content-Length, or sent chunked without one.
  server->Get("/length", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(std::size_t{1} << 30, "text/csv", [](std::size_t, std::size_t length, httplib::DataSink& sink) {
      return sink.write(block.data(), std::min(length, block.size()));
    });
  });
  server->Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/csv", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= (std::size_t{1} << 30)) {
        sink.done();
        return true;
      }
      return sink.write(block.data(), block.size());
    });
  });
  return server;
}

TEST(NativeHttpFetchLimit, ALargeReplyStopsAtTheLimitInBoundedMemory) {
  constexpr std::uint64_t kLimit = 128ULL << 20;  // the interface's import limit
  HttplibServer server(endless_server());
  for (const std::string path : {"/length", "/chunked"}) {
    SCOPED_TRACE(path);
    auto sent = request(server.url(path));
    sent.max_body_bytes = kLimit;
    const auto started = std::chrono::steady_clock::now();
    expect_failure(native_http_fetch(sent), "reply body larger than the limit of 128 MiB for url (" + server.url(path) + ")");
    // Far less than the time to read 1 GiB: the transfer stopped at the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  }
#ifndef KESTRIN_SANITIZED
  // The peak of the whole process (its libraries and the test server included) stays under twice the limit.
  EXPECT_LT(http_test::peak_resident_bytes(), static_cast<long>(2 * kLimit));
#endif
}

TEST(NativeHttpFetch, NoReplyHeadIsASendingError) {
  const std::vector<std::pair<std::string, std::string>> table{
      {"nothing", ""},
      {"head cut", "HTTP/1.1 200 OK\r\nX-A: 1\r\n"},
      {"not HTTP", "hello there\r\n\r\n"},
      {"only an interim head", "HTTP/1.1 100 Continue\r\n\r\n"},
  };
  for (const auto& [what, bytes] : table) {
    RawServer server(RawServer::reply(bytes));
    expect_failure(native_http_fetch(request(server.url("/x"))),
                   "error sending request for url (" + server.url("/x") + ")");
  }
}

// --- Redirects ---------------------------------------------------------------------------------------------

TEST(NativeHttpFetch, TenRedirectsAreFollowedAndElevenFail) {
  HttplibServer server(make_test_server());
  const auto ten = native_http_fetch(request(server.url("/chain/10")));
  EXPECT_EQ(ten.status, 200);
  EXPECT_EQ(ten.body, "end");
  EXPECT_EQ(ten.error, std::nullopt);
  // The eleventh redirect comes from /chain/1, the eleventh request; that URL is named.
  expect_failure(native_http_fetch(request(server.url("/chain/11"))),
                 "error following redirect for url (" + server.url("/chain/1") + ")");
  // A loop is the same failure.
  auto loop_impl = std::make_unique<httplib::Server>();
  loop_impl->Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 301); });
  HttplibServer loop(std::move(loop_impl));
  expect_failure(native_http_fetch(request(loop.url("/loop"))),
                 "error following redirect for url (" + loop.url("/loop") + ")");
}

TEST(NativeHttpFetch, OnlyTheFinalReplysHeadersAreKept) {
  auto server_impl = std::make_unique<httplib::Server>();
  server_impl->Get("/first", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Hop", "first");
    res.set_header("X-First-Only", "1");
    res.set_redirect("/second", 302);
  });
  server_impl->Get("/second", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Hop", "second");
    res.set_content("done", "text/plain");
  });
  HttplibServer server(std::move(server_impl));
  const auto response = native_http_fetch(request(server.url("/first")));
  EXPECT_EQ(response.body, "done");
  EXPECT_EQ(response.headers.at("x-hop"), "second");
  EXPECT_EQ(response.headers.count("x-first-only"), 0U);
  EXPECT_EQ(response.headers.count("location"), 0U);
}

TEST(NativeHttpFetch, RedirectMethodRules) {
  HttplibServer server(make_test_server());
  struct Case {
    int status;
    std::string method;
    std::string arrived_method;
    bool body_kept;
  };
  const std::vector<Case> table{
      {301, "POST", "GET", false}, {302, "POST", "GET", false}, {303, "POST", "GET", false},
      {303, "PUT", "GET", false},  {301, "PUT", "PUT", true},   {302, "DELETE", "DELETE", true},
      {307, "POST", "POST", true}, {308, "PUT", "PUT", true},   {307, "GET", "GET", false},
  };
  for (const auto& c : table) {
    const std::optional<std::string> body = c.method == "GET" ? std::nullopt : std::optional<std::string>("payload");
    const auto response = native_http_fetch(request(server.url("/redirect/" + std::to_string(c.status)), c.method,
                                                    {{"Content-Type", "application/json"}, {"X-Keep", "1"}}, body));
    const std::string label = std::to_string(c.status) + " " + c.method;
    ASSERT_EQ(response.status, 200) << label;
    EXPECT_EQ(response.body.substr(0, response.body.find('\n')), c.arrived_method) << label;
    EXPECT_EQ(response.body.ends_with("\n\npayload"), c.body_kept) << label;
    EXPECT_EQ(response.body.find("content-type: application/json") != std::string::npos, c.body_kept || !body) << label;
    EXPECT_NE(response.body.find("x-keep: 1"), std::string::npos) << label;
  }
}

TEST(NativeHttpFetch, CredentialHeadersAreNotSentToAnotherOrigin) {
  HttplibServer a(make_test_server());
  HttplibServer b(make_test_server());
  const std::vector<std::pair<std::string, std::string>> headers{{"Authorization", "Bearer secret"},
                                                                 {"X-Weaviate-Api-Key", "wk"},
                                                                 {"x-openai-api-key", "ok"},
                                                                 {"X-Other", "kept"}};
  const auto has = [](const NativeHttpResponse& r, const std::string& line) {
    return r.body.find(line) != std::string::npos;
  };

  struct Case {
    std::string what;
    std::string url;
    bool credentials_kept;
  };
  const std::vector<Case> table{
      {"same origin", a.url("/to?url=/echo"), true},
      {"same origin, absolute", a.url("/to?url=" + q(a.url("/echo"))), true},
      {"other port", a.url("/to?url=" + q(b.url("/echo"))), false},
      {"other host", a.url("/to?url=" + q(a.url("/echo", "http", "localhost"))), false},
      {"other port, 307", a.url("/to?status=307&url=" + q(b.url("/echo"))), false},
      {"away and back", a.url("/to?url=" + q(b.url("/to?url=" + q(a.url("/echo"))))), false},
  };
  for (const auto& c : table) {
    const auto response = native_http_fetch(request(c.url, "GET", headers));
    ASSERT_EQ(response.status, 200) << c.what;
    EXPECT_EQ(has(response, "authorization: Bearer secret"), c.credentials_kept) << c.what;
    EXPECT_EQ(has(response, "x-weaviate-api-key: wk"), c.credentials_kept) << c.what;
    EXPECT_EQ(has(response, "x-openai-api-key: ok"), c.credentials_kept) << c.what;
    EXPECT_TRUE(has(response, "x-other: kept")) << c.what;
  }
}

TEST(NativeHttpFetch, RedirectsThatAreNotFollowed) {
  HttplibServer server(make_test_server());
  // To a scheme other than http(s): a redirect failure naming the URL that answered with it.
  const std::string to_ftp = server.url("/to?url=" + q("ftp://127.0.0.1/file"));
  expect_failure(native_http_fetch(request(to_ftp)), "error following redirect for url (" + to_ftp + ")");
  // A 3xx without Location, and 300/304-like codes with one, are replies like any other.
  RawServer no_location(RawServer::reply(RawServer::response(302, "", "stay")));
  const auto stay = native_http_fetch(request(no_location.url("/")));
  EXPECT_EQ(stay.status, 302);
  EXPECT_EQ(stay.status_text, "Found");
  EXPECT_EQ(stay.body, "stay");
  RawServer multiple(RawServer::reply(RawServer::response(300, "Location: /elsewhere\r\n", "choices")));
  const auto choices = native_http_fetch(request(multiple.url("/")));
  EXPECT_EQ(choices.status, 300);
  EXPECT_EQ(choices.headers.at("location"), "/elsewhere");
  EXPECT_EQ(multiple.requests().size(), 1U);
}

// --- Proxies (each test runs in a process of its own; ScopedEnv restores the variables) ----------------------

/// A proxy that answers every request itself with "via proxy <request line>", and refuses CONNECT.
RawServer answering_proxy() {
  return RawServer([](int fd, const RawRequest& req) {
    if (req.method() == "CONNECT") {
      http_test::send_all(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    } else {
      http_test::send_all(fd, RawServer::response(200, "", "via proxy " + req.request_line));
    }
  });
}

TEST(NativeHttpFetchProxy, UpperCaseHttpProxyIsHonoured) {
  RawServer proxy = answering_proxy();
  ScopedEnv env;
  env.clear_proxies().set("HTTP_PROXY", proxy.origin());
  const auto response = native_http_fetch(request("http://upstream.invalid/v1/meta?x=1"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "via proxy GET http://upstream.invalid/v1/meta?x=1 HTTP/1.1");
  ASSERT_EQ(proxy.requests().size(), 1U);
  EXPECT_EQ(proxy.requests()[0].lines_named("Host"), std::vector<std::string>{"Host: upstream.invalid"});
}

TEST(NativeHttpFetchProxy, LowerCaseWinsOverUpperCase) {
  RawServer lower = answering_proxy();
  RawServer upper = answering_proxy();
  ScopedEnv env;
  env.clear_proxies().set("http_proxy", lower.origin()).set("HTTP_PROXY", upper.origin());
  EXPECT_EQ(native_http_fetch(request("http://upstream.invalid/")).status, 200);
  EXPECT_EQ(lower.requests().size(), 1U);
  EXPECT_EQ(upper.requests().size(), 0U);
}

TEST(NativeHttpFetchProxy, NoProxyBypassesTheProxy) {
  RawServer proxy = answering_proxy();
  HttplibServer target(make_test_server());
  ScopedEnv env;
  env.clear_proxies().set("HTTP_PROXY", proxy.origin());
  // Loopback is not bypassed by itself ...
  EXPECT_EQ(native_http_fetch(request(target.url("/status/200"))).body,
            "via proxy GET " + target.url("/status/200") + " HTTP/1.1");
  // ... but through NO_PROXY (either case).
  for (const char* name : {"NO_PROXY", "no_proxy"}) {
    ScopedEnv exceptions;
    exceptions.set(name, "example.org,127.0.0.1");
    const auto response = native_http_fetch(request(target.url("/status/200")));
    EXPECT_EQ(response.body, "status 200") << name;
  }
  EXPECT_EQ(proxy.requests().size(), 1U);
}

TEST(NativeHttpFetchProxy, HttpsUrlsUseHttpsProxyOrAllProxy) {
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    RawServer proxy = answering_proxy();
    ScopedEnv env;
    env.clear_proxies().set(name, proxy.origin());
    expect_failure(native_http_fetch(request("https://upstream.invalid/v1")),
                   "error sending request for url (https://upstream.invalid/v1)");
    ASSERT_EQ(proxy.requests().size(), 1U) << name;
    EXPECT_EQ(proxy.requests()[0].request_line, "CONNECT upstream.invalid:443 HTTP/1.1") << name;
  }
  // HTTP_PROXY alone leaves https alone, and HTTPS_PROXY alone leaves http alone.
  RawServer proxy = answering_proxy();
  ScopedEnv env;
  env.clear_proxies().set("HTTPS_PROXY", proxy.origin());
  HttplibServer target(make_test_server());
  EXPECT_EQ(native_http_fetch(request(target.url("/status/200"))).body, "status 200");
  EXPECT_EQ(proxy.requests().size(), 0U);
}

// --- TLS ---------------------------------------------------------------------------------------------------

http_test::CertificateFiles unit_ca() { return {KESTRIN_UNIT_CA, KESTRIN_UNIT_CA_KEY}; }

std::unique_ptr<httplib::Server> tls_server(const http_test::CertificateFiles& cert) {
  auto server = std::make_unique<httplib::SSLServer>(cert.cert.c_str(), cert.key.c_str());
  if (!server->is_valid()) throw std::runtime_error("SSLServer could not load " + cert.cert);
  server->Get("/hello",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("hello over tls", "text/plain"); });
  return server;
}

TEST(NativeHttpFetchTls, ServerCertifiedByACompiledInCaIsTrusted) {
  TempDir dir;
  const auto cert =
      http_test::make_signed(KESTRIN_OPENSSL_PROGRAM, dir, "leaf", "IP:127.0.0.1,DNS:localhost", unit_ca());
  HttplibServer server(tls_server(cert));
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const auto response = native_http_fetch(request(server.url("/hello", "https", host)));
    EXPECT_EQ(response.error, std::nullopt) << host;
    EXPECT_EQ(response.status, 200) << host;
    EXPECT_EQ(response.body, "hello over tls") << host;
  }
}

TEST(NativeHttpFetchTls, SelfSignedServerIsRefused) {
  TempDir dir;
  const auto cert = http_test::make_self_signed(KESTRIN_OPENSSL_PROGRAM, dir, "self", "IP:127.0.0.1,DNS:localhost");
  HttplibServer server(tls_server(cert));
  const std::string url = server.url("/hello", "https");
  const std::string untrusted = "certificate not trusted: self-signed certificate for url (" + url + ")";
  expect_failure(native_http_fetch(request(url)), untrusted);
  // OpenSSL's own trust store settings are not consulted either.
  ScopedEnv env;
  env.set("SSL_CERT_FILE", cert.cert).set("SSL_CERT_DIR", dir.file("")).set("CURL_CA_BUNDLE", cert.cert);
  expect_failure(native_http_fetch(request(url)), untrusted);
}

TEST(NativeHttpFetchTls, CertificateForAnotherNameIsRefused) {
  TempDir dir;
  const auto cert = http_test::make_signed(KESTRIN_OPENSSL_PROGRAM, dir, "other", "DNS:other.example", unit_ca());
  HttplibServer server(tls_server(cert));
  const std::string url = server.url("/hello", "https");
  const auto response = native_http_fetch(request(url));
  EXPECT_EQ(response.status, 0);
  ASSERT_TRUE(response.error.has_value());
  EXPECT_TRUE(response.error->starts_with("certificate not trusted: ")) << *response.error;
  EXPECT_TRUE(response.error->ends_with(" for url (" + url + ")")) << *response.error;
}

// A company's own CA, in no list compiled in: trusted when the request names its file, or when it is in the
// system's store; refused, with the reason, otherwise.
TEST(NativeHttpFetchTls, APrivateCaIsTrustedFromANamedFileOrTheSystemStore) {
  TempDir dir;
  const auto ca = http_test::make_self_signed(KESTRIN_OPENSSL_PROGRAM, dir, "company-ca", "DNS:company-ca");
  const auto cert = http_test::make_signed(KESTRIN_OPENSSL_PROGRAM, dir, "leaf", "IP:127.0.0.1", ca);
  HttplibServer server(tls_server(cert));
  const std::string url = server.url("/hello", "https");

  expect_failure(native_http_fetch(request(url)),
                 "certificate not trusted: unable to get local issuer certificate for url (" + url + ")");

  NativeHttpRequest with_file = request(url);
  with_file.ca_file = ca.cert;
  const auto trusted = native_http_fetch(with_file);
  EXPECT_EQ(trusted.error, std::nullopt);
  EXPECT_EQ(trusted.body, "hello over tls");

  with_file.ca_file = dir.file("missing.pem");
  expect_failure(native_http_fetch(with_file), "cannot read the CA file " + dir.file("missing.pem") + " for url (" + url + ")");

  // The system's store: a hashed folder of CA certificates, as /etc/ssl/certs is.
  const std::string store = dir.file("store");
  std::filesystem::create_directory(store);
  std::filesystem::copy_file(ca.cert, store + "/company-ca.pem");
  http_test::run_or_throw(std::string(KESTRIN_OPENSSL_PROGRAM) + " rehash " + store);
  TransferSettings system;
  system.system_ca_path = store;
  const auto from_store = native_http_fetch(request(url), system);
  EXPECT_EQ(from_store.error, std::nullopt);
  EXPECT_EQ(from_store.body, "hello over tls");
}

// A redirect from https to http would send the request, a 307's body included, in clear text.
TEST(NativeHttpFetchTls, ARedirectFromHttpsToHttpIsRefused) {
  TempDir dir;
  const auto cert = http_test::make_signed(KESTRIN_OPENSSL_PROGRAM, dir, "leaf", "IP:127.0.0.1", unit_ca());
  RawServer plain(RawServer::reply(RawServer::response(200, "", "in clear text")));
  auto tls = std::make_unique<httplib::SSLServer>(cert.cert.c_str(), cert.key.c_str());
  const std::string target = plain.url("/objects");
  tls->Post("/objects", [&target](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", target);
  });
  HttplibServer server(std::move(tls));
  const std::string url = server.url("/objects", "https");
  expect_failure(native_http_fetch(request(url, "POST", {{"Authorization", "Bearer secret"}}, "{\"secret\":1}")),
                 "redirect from https to http refused for url (" + url + ")");
  EXPECT_EQ(plain.connections(), 0);
}

TEST(NativeHttpFetchTls, PlainHttpServerOnAnHttpsUrl) {
  HttplibServer server(make_test_server());
  const std::string url = server.url("/status/200", "https");
  expect_failure(native_http_fetch(request(url)), "error sending request for url (" + url + ")");
}

TEST(NativeHttpFetchProxy, EachRedirectHopChoosesItsOwnProxy) {
  // http://start.invalid/ goes through HTTP_PROXY, which redirects to an https URL; that hop must go
  // direct (no HTTPS_PROXY is set), where libcurl's own following would have used HTTP_PROXY for it too.
  TempDir dir;
  const auto cert = http_test::make_signed(KESTRIN_OPENSSL_PROGRAM, dir, "leaf", "IP:127.0.0.1", unit_ca());
  HttplibServer tls(tls_server(cert));
  const std::string target = tls.url("/hello", "https");
  RawServer proxy([&](int fd, const RawRequest& req) {
    if (req.method() == "CONNECT") {
      http_test::send_all(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    } else {
      http_test::send_all(fd, RawServer::response(302, "Location: " + target + "\r\n", ""));
    }
  });
  ScopedEnv env;
  env.clear_proxies().set("HTTP_PROXY", proxy.origin());
  const auto response = native_http_fetch(request("http://start.invalid/"));
  EXPECT_EQ(response.error, std::nullopt);
  EXPECT_EQ(response.body, "hello over tls");
  ASSERT_EQ(proxy.requests().size(), 1U);
  EXPECT_EQ(proxy.requests()[0].request_line, "GET http://start.invalid/ HTTP/1.1");
}

// --- The runtime -------------------------------------------------------------------------------------------

/// A single-threaded server that holds every reply until `expected` requests have all arrived, then
/// answers each "item-N" for its path /item/N. So all requests are provably in flight at the same time.
class GatedServer {
 public:
  explicit GatedServer(int expected, in_addr_t host = htonl(INADDR_LOOPBACK)) : expected_(expected) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = host;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1024);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~GatedServer() {
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  /// The process's thread count when every request had arrived.
  int threads_while_all_in_flight() const { return threads_at_gate_; }

 private:
  void serve() {
    std::vector<std::pair<int, std::string>> held;  // socket, path
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (static_cast<int>(held.size()) < expected_ && std::chrono::steady_clock::now() < deadline) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      auto request = http_test::read_request(fd);
      if (!request) {
        ::close(fd);
        continue;
      }
      held.emplace_back(fd, request->target());
    }
    threads_at_gate_ = http_test::thread_count();
    for (const auto& [fd, path] : held) {
      http_test::send_all(fd, RawServer::response(200, "", "item-" + path.substr(path.rfind('/') + 1)));
      ::close(fd);
    }
  }

  int expected_;
  int listener_ = -1;
  int port_ = 0;
  int threads_at_gate_ = 0;
  std::thread thread_;
};

TEST(HttpRuntime, TwoHundredConcurrentCallsWithoutAThreadEach) {
  constexpr int kCalls = 200;
  HttpRuntime runtime;
  GatedServer server(kCalls);
  const int before = http_test::thread_count();  // this thread, the runtime's and the server's

  std::mutex mutex;
  std::condition_variable all_done;
  std::map<int, NativeHttpResponse> results;
  std::set<std::thread::id> callback_threads;
  for (int i = 0; i < kCalls; ++i) {
    runtime.fetch(request("http://127.0.0.1:" + std::to_string(server.port()) + "/item/" + std::to_string(i)),
                  [&, i](NativeHttpResponse response) {
                    std::lock_guard lock(mutex);
                    results[i] = std::move(response);
                    callback_threads.insert(std::this_thread::get_id());
                    all_done.notify_all();
                  });
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(all_done.wait_for(lock, std::chrono::seconds(90), [&] { return results.size() == kCalls; }));
  }
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(results[i].status, 200) << i;
    EXPECT_EQ(results[i].body, "item-" + std::to_string(i)) << i;
  }
  // Every request was in flight at once, and no thread was added for them.
  EXPECT_LE(server.threads_while_all_in_flight(), before) << "threads before: " << before;
  EXPECT_EQ(callback_threads.size(), 1U);
  EXPECT_EQ(callback_threads.count(std::this_thread::get_id()), 0U);
}

/// A host name of this machine that resolves (without DNS, e.g. through /etc/hosts) to a loopback address,
/// other than "localhost" (which libcurl answers itself, without resolving); with that address.
std::optional<std::pair<std::string, in_addr_t>> loopback_host_name() {
  std::vector<std::string> candidates;
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') candidates.emplace_back(name);
  candidates.emplace_back("ip6-localhost");
  for (const auto& candidate : candidates) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(candidate.c_str(), nullptr, &hints, &found) != 0) continue;
    std::optional<in_addr_t> loopback;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
      const in_addr_t address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
      if ((ntohl(address) >> 24) == 127) {
        loopback = address;
        break;
      }
    }
    ::freeaddrinfo(found);
    if (loopback) return std::make_pair(candidate, *loopback);
  }
  return std::nullopt;
}

TEST(HttpRuntime, NameResolutionThreadsAreBounded) {
  // libcurl resolves each name on a thread of its own; the runtime lets only a few resolve at once.
  const auto named = loopback_host_name();
  if (!named) GTEST_SKIP() << "no host name of this machine resolves to a loopback address";
  constexpr int kCalls = 100;
  HttpRuntime runtime;
  GatedServer server(kCalls, named->second);
  const int before = http_test::thread_count();
  std::atomic<int> done{0};
  std::mutex mutex;
  std::vector<std::string> bodies(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    runtime.fetch(
        request("http://" + named->first + ":" + std::to_string(server.port()) + "/item/" + std::to_string(i)),
        [&, i](NativeHttpResponse response) {
          std::lock_guard lock(mutex);
          bodies[i] = response.body;
          ++done;
        });
  }
  int peak = before;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (done < kCalls && std::chrono::steady_clock::now() < deadline) {
    peak = std::max(peak, http_test::thread_count());
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_EQ(done, kCalls);
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(bodies[i], "item-" + std::to_string(i)) << named->first;
  EXPECT_LE(peak, before + HttpRuntime::kMaxNameResolutions) << named->first << ", threads before: " << before;
}

TEST(HttpRuntime, SynchronousCallStartsNoThread) {
  GatedServer server(1);
  const int before = http_test::thread_count();  // this thread and the server's
  const auto response = native_http_fetch(request("http://127.0.0.1:" + std::to_string(server.port()) + "/item/7"));
  EXPECT_EQ(response.body, "item-7");
  EXPECT_EQ(server.threads_while_all_in_flight(), before);
}

TEST(HttpRuntime, SynchronousCallsFromManyThreads) {
  HttplibServer server(make_test_server());
  std::vector<std::thread> callers;
  std::atomic<int> right{0};
  for (int t = 0; t < 8; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const int status = 200 + (t + i) % 3;
        const auto response = native_http_fetch(request(server.url("/status/" + std::to_string(status))));
        if (response.status == status && response.body == "status " + std::to_string(status)) ++right;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(right, 80);
}

TEST(HttpRuntime, DoneMayStartMoreRequestsAndWaitForThem) {
  HttplibServer server(make_test_server());
  HttpRuntime runtime;
  std::promise<std::vector<std::string>> finished;
  runtime.fetch(request(server.url("/status/200")), [&](NativeHttpResponse first) {
    // On the runtime's thread: the synchronous call drives a loop of its own there, waiting on no other thread.
    const auto nested = native_http_fetch(request(server.url("/status/201")));
    runtime.fetch(request(server.url("/status/202")), [&, first, nested](NativeHttpResponse third) {
      finished.set_value({first.body, nested.body, third.body});
    });
  });
  auto result = finished.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(result.get(), (std::vector<std::string>{"status 200", "status 201", "status 202"}));
}

TEST(HttpRuntime, DestructorCompletesPendingRequestsWithAFailure) {
  std::mutex release_mutex;
  std::condition_variable release;
  bool released = false;
  RawServer silent([&](int, const RawRequest&) {  // reads the request, never answers until released
    std::unique_lock lock(release_mutex);
    release.wait(lock, [&] { return released; });
  });
  std::vector<NativeHttpResponse> results;
  std::set<std::thread::id> callback_threads;
  {
    HttpRuntime runtime;
    for (int i = 0; i < 5; ++i) {
      runtime.fetch(request(silent.url("/wait/" + std::to_string(i))), [&](NativeHttpResponse response) {
        results.push_back(std::move(response));  // only the runtime's thread writes here
        callback_threads.insert(std::this_thread::get_id());
      });
    }
    runtime.fetch(request("not a url"), [&](NativeHttpResponse response) { results.push_back(std::move(response)); });
    ASSERT_TRUE(silent.wait_for_requests(5));
  }  // the destructor returns only after every callback has run
  ASSERT_EQ(results.size(), 6U);
  int sending_errors = 0;
  for (const auto& r : results) {
    EXPECT_EQ(r.status, 0);
    if (r.error && r.error->starts_with("error sending request for url (" + silent.url("/wait/"))) ++sending_errors;
  }
  EXPECT_EQ(sending_errors, 5);
  EXPECT_EQ(callback_threads.count(std::this_thread::get_id()), 0U);
  {
    std::lock_guard lock(release_mutex);
    released = true;
  }
  release.notify_all();
}

TEST(HttpRuntime, CallbackThatThrowsDoesNotStopTheRuntime) {
  HttplibServer server(make_test_server());
  HttpRuntime runtime;
  runtime.fetch(request(server.url("/status/200")), [](NativeHttpResponse) { throw std::runtime_error("boom"); });
  std::promise<int> second;
  runtime.fetch(request(server.url("/status/201")), [&](NativeHttpResponse r) { second.set_value(r.status); });
  auto status = second.get_future();
  ASSERT_EQ(status.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(status.get(), 201);
}

// --- Cancellation ------------------------------------------------------------------------------------------

/// Collects the `done` calls of a runtime's requests, by request number, and lets the test wait for them.
class Outcomes {
 public:
  std::function<void(NativeHttpResponse)> done(int number) {
    return [this, number](NativeHttpResponse response) {
      {
        std::lock_guard lock(mutex_);
        results_.emplace(number, std::move(response));
        ++calls_;
      }
      changed_.notify_all();
    };
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return results_.size() >= count; });
  }
  NativeHttpResponse at(int number) {
    std::lock_guard lock(mutex_);
    return results_.at(number);
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, NativeHttpResponse> results_;  // the first result of each; calls_ counts them all
  int calls_ = 0;
};

NativeHttpRequest with_id(NativeHttpRequest sent, std::string id) {
  sent.id = std::move(id);
  return sent;
}

/// A server that sends `first` (by default the head and the first bytes of a long body), then holds the
/// connection until the client closes it; it counts the connections it saw closed.
class StallingServer {
 public:
  explicit StallingServer(std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nfirst bytes")
      : server_([this, first = std::move(first)](int fd, const RawRequest&) {
          http_test::send_all(fd, first);
          char byte;
          // Blocks until the client closes (0) or resets (-1) the connection; bounded by the test's run.
          pollfd waiting{fd, POLLIN, 0};
          if (::poll(&waiting, 1, 60'000) == 1 && ::recv(fd, &byte, 1, 0) <= 0) ++closed_;
        }) {}
  std::string url(const std::string& path) const { return server_.url(path); }
  bool wait_for_requests(std::size_t count) { return server_.wait_for_requests(count); }
  std::size_t requests() const { return server_.requests().size(); }
  int port() const { return server_.port(); }
  int closed() const { return closed_; }

 private:
  std::atomic<int> closed_{0};
  RawServer server_;
};

TEST(HttpRuntimeCancel, DuringTheBodyReleasesTheConnectionAtOnce) {
  StallingServer server;
  Outcomes outcomes;
  HttpRuntime runtime;
  runtime.fetch(with_id(request(server.url("/slow")), "a"), outcomes.done(1));
  ASSERT_TRUE(server.wait_for_requests(1));
  runtime.cancel("a");
  ASSERT_TRUE(outcomes.wait_for(1));
  expect_failure(outcomes.at(1), "request cancelled for url (" + server.url("/slow") + ")");
  // The server sees the connection closed while the runtime lives on: the transfer ended.
  for (int i = 0; i < 500 && server.closed() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server.closed(), 1);
  // Unknown, finished and empty ids change nothing; the runtime goes on serving.
  runtime.cancel("a");
  runtime.cancel("never-seen");
  runtime.cancel("");
  HttplibServer plain(make_test_server());
  runtime.fetch(with_id(request(plain.url("/status/200")), "a"), outcomes.done(2));
  ASSERT_TRUE(outcomes.wait_for(2));
  EXPECT_EQ(outcomes.at(2).body, "status 200");
  EXPECT_EQ(outcomes.calls(), 2);
}

TEST(HttpRuntimeCancel, DuringTheConnectPhaseReleasesTheSocket) {
  http_test::FullListener listener;  // connections to it never get past the handshake
  Outcomes outcomes;
  HttpRuntime runtime;
  const int fds_before = http_test::open_fd_count();
  runtime.fetch(with_id(request(listener.url("/never")), "connecting"), outcomes.done(1));
  // The transfer's socket exists while it tries to connect.
  int fds_connecting = fds_before;
  for (int i = 0; i < 500 && fds_connecting <= fds_before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fds_connecting = http_test::open_fd_count();
  }
  ASSERT_GT(fds_connecting, fds_before);
  runtime.cancel("connecting");
  ASSERT_TRUE(outcomes.wait_for(1));
  expect_failure(outcomes.at(1), "request cancelled for url (" + listener.url("/never") + ")");
  EXPECT_EQ(http_test::open_fd_count(), fds_before);
}

TEST(HttpRuntimeCancel, TwoHundredConcurrentCallsWithAHundredCancelled) {
  constexpr int kCalls = 200;
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  RawServer server([&](int fd, const RawRequest& got) {  // holds every reply until the test releases them
    {
      std::unique_lock lock(mutex);
      released.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
    }
    http_test::send_all(fd, RawServer::response(200, "", "reply " + got.target()));
  });
  Outcomes outcomes;
  HttpRuntime runtime;
  for (int i = 0; i < kCalls; ++i) {
    runtime.fetch(with_id(request(server.url("/" + std::to_string(i))), "r" + std::to_string(i)), outcomes.done(i));
  }
  ASSERT_TRUE(server.wait_for_requests(kCalls));
  for (int i = 0; i < kCalls; i += 2) runtime.cancel("r" + std::to_string(i));
  ASSERT_TRUE(outcomes.wait_for(kCalls / 2));  // the cancelled ones end without waiting for their replies
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  ASSERT_TRUE(outcomes.wait_for(kCalls));
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(i);
    const auto result = outcomes.at(i);
    if (i % 2 == 0) {
      expect_failure(result, "request cancelled for url (" + server.url("/" + std::to_string(i)) + ")");
    } else {
      EXPECT_EQ(result.body, "reply /" + std::to_string(i));
    }
  }
  EXPECT_EQ(outcomes.calls(), kCalls);  // each `done` ran exactly once
}

/// The answer of one invocation through the command handler.
class AnswerSlot : public Reply {
 public:
  void resolve(nlohmann::ordered_json result) override { settle("resolved " + result.dump()); }
  void reject(std::string message) override { settle("rejected " + message); }
  std::vector<std::string> answers(std::size_t at_least = 1) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return answers_.size() >= at_least; });
    return answers_;
  }

 private:
  void settle(std::string answer) {
    {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(answer));
    }
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> answers_;
};

TEST(NativeHttpCancelCommand, AbandonsAFetchToAServerThatNeverAnswers) {
  StallingServer server("");  // reads the request, never answers
  HttpRuntime runtime;
  WorkerPool pool(2);
  CommandHandler commands(
      pool, [&](NativeHttpRequest sent, std::function<void(NativeHttpResponse)> done) { runtime.fetch(std::move(sent), std::move(done)); },
      [&](std::string id) { runtime.cancel(std::move(id)); });
  const int threads_before = http_test::thread_count();

  auto fetch = std::make_shared<AnswerSlot>();
  commands.handle({"native_http_fetch",
                   {{"request", {{"url", server.url("/never")}, {"method", "GET"}, {"headers", nlohmann::ordered_json::object()},
                                 {"id", "page-7"}}}},
                   fetch});
  ASSERT_TRUE(server.wait_for_requests(1));
  auto cancel = std::make_shared<AnswerSlot>();
  commands.handle({"native_http_cancel", {{"id", "page-7"}}, cancel});

  EXPECT_EQ(cancel->answers(), std::vector<std::string>{"resolved null"});
  EXPECT_EQ(fetch->answers(), std::vector<std::string>{"rejected native_http_fetch was cancelled"});
  // The transfer ended: the server sees its connection closed, and every thread it used is gone.
  int threads = -1;
  for (int i = 0; i < 500 && (server.closed() == 0 || threads != threads_before); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    threads = http_test::thread_count();
  }
  EXPECT_EQ(server.closed(), 1);
  EXPECT_EQ(threads, threads_before);
  // Cancelling it again, or an id never used, is harmless; the rejection stays the only answer.
  auto again = std::make_shared<AnswerSlot>();
  commands.handle({"native_http_cancel", {{"id", "page-7"}}, again});
  commands.handle({"native_http_cancel", {{"id", "unknown"}}, again});
  EXPECT_EQ(again->answers(2), (std::vector<std::string>{"resolved null", "resolved null"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(fetch->answers().size(), 1U);
}

// --- No silent hangs: connect timeout and low-speed limit ---------------------------------------------------

TEST(NativeHttpFetchTimeouts, AServerThatNeverAnswersOrStallsTimesOut) {
  TransferSettings quick;
  quick.connect_timeout_ms = 300;
  quick.low_speed_seconds = 1;
  // Accepts the connection and never answers; sends a head and part of the body, then nothing.
  StallingServer silent("");
  StallingServer stalled;
  // Never gets past the handshake.
  http_test::FullListener unreachable;
  for (const std::string& url : {silent.url("/never"), stalled.url("/slow"), unreachable.url("/never")}) {
    expect_failure(native_http_fetch(request(url), quick), "request timed out for url (" + url + ")");
  }
  // The same limits in the runtime; the page's cancel still ends a request before they do.
  Outcomes outcomes;  // before the runtimes: their callbacks use it until they end
  HttpRuntime runtime(quick);
  runtime.fetch(request(silent.url("/runtime")), outcomes.done(1));
  ASSERT_TRUE(outcomes.wait_for(1));
  expect_failure(outcomes.at(1), "request timed out for url (" + silent.url("/runtime") + ")");
  HttpRuntime patient;  // the default limits: a minute without data
  patient.fetch(with_id(request(silent.url("/cancelled")), "c"), outcomes.done(2));
  ASSERT_TRUE(silent.wait_for_requests(3));
  patient.cancel("c");
  ASSERT_TRUE(outcomes.wait_for(2));
  expect_failure(outcomes.at(2), "request cancelled for url (" + silent.url("/cancelled") + ")");
}

/// The TCP keepalive settings of this process's connection to 127.0.0.1:`port`: {SO_KEEPALIVE, idle, interval}.
std::optional<std::array<int, 3>> keepalive_to(int port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET ||
        ntohs(peer.sin_port) != port) {
      continue;
    }
    std::array<int, 3> values{};
    socklen_t size = sizeof(int);
    ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &values[0], &size);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &values[1], &size);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &values[2], &size);
    return values;
  }
  return std::nullopt;
}

TEST(NativeHttpFetchTimeouts, ConnectionsAreKeptAliveSoThatAVanishedPeerIsNoticed) {
  Outcomes outcomes;
  HttpRuntime runtime;
  StallingServer silent("");
  runtime.fetch(with_id(request(silent.url("/never")), "kept"), outcomes.done(1));
  ASSERT_TRUE(silent.wait_for_requests(1));
  const auto keepalive = keepalive_to(silent.port());
  ASSERT_TRUE(keepalive.has_value());
  EXPECT_EQ(*keepalive, (std::array<int, 3>{1, 60, 60}));
  runtime.cancel("kept");
  ASSERT_TRUE(outcomes.wait_for(1));
}

// --- Limits of the runtime as a whole: the body budget and the cap on transfers ------------------------------

TEST(HttpRuntimeLimits, BodiesReceivedAtOnceShareABudget) {
  TransferSettings small;
  small.body_budget = 1500;
  Outcomes outcomes;  // before the runtime: its callbacks use it until it ends
  HttpRuntime runtime(small);
  // Announces 1000 bytes and sends a few: the 1000 are charged until it ends.
  StallingServer holding("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst");
  RawServer replying(RawServer::reply(RawServer::response(200, "", std::string(800, 'x'))));
  runtime.fetch(with_id(request(holding.url("/held")), "held"), outcomes.done(1));
  ASSERT_TRUE(holding.wait_for_requests(1));
  runtime.fetch(request(replying.url("/later")), outcomes.done(2));
  ASSERT_TRUE(outcomes.wait_for(1));
  expect_failure(outcomes.at(2), "reply bodies received at once exceed the budget of 1500 bytes for url (" + replying.url("/later") + ")");
  // Once the first ends, its share is free again.
  runtime.cancel("held");
  ASSERT_TRUE(outcomes.wait_for(2));
  runtime.fetch(request(replying.url("/again")), outcomes.done(3));
  ASSERT_TRUE(outcomes.wait_for(3));
  EXPECT_EQ(outcomes.at(3).error, std::nullopt);
  EXPECT_EQ(outcomes.at(3).body.size(), 800U);
}

TEST(HttpRuntimeLimits, TransfersPastTheCapWaitForOneToEnd) {
  TransferSettings one;
  one.max_transfers = 1;
  Outcomes outcomes;  // before the runtime: its callbacks use it until it ends
  HttpRuntime runtime(one);
  StallingServer silent("");
  runtime.fetch(with_id(request(silent.url("/first")), "first"), outcomes.done(1));
  runtime.fetch(with_id(request(silent.url("/second")), "second"), outcomes.done(2));
  ASSERT_TRUE(silent.wait_for_requests(1));
  // The second waits, unconnected, while the first holds the one place (checked for a while: a second
  // request would have arrived long before).
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(silent.requests(), 1U);
  }
  runtime.cancel("first");
  ASSERT_TRUE(silent.wait_for_requests(2));
  runtime.cancel("second");  // so that the server's end does not wait for it
  ASSERT_TRUE(outcomes.wait_for(2));
}

// --- Large replies -----------------------------------------------------------------------------------------

std::unique_ptr<httplib::Server> large_reply_server(std::size_t size) {
  auto server = std::make_unique<httplib::Server>();
  server->set_write_timeout(120, 0);  // cpp-httplib gives up after 5 s by default (slow under sanitizers)
  server->Get("/large", [size](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(size, "application/octet-stream",
                             [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               static const std::string block(1 << 20, 'x');
                               const std::size_t n = std::min(length, block.size());
                               sink.write(block.data(), n);
                               static_cast<void>(offset);
                               return true;
                             });
  });
  return server;
}

TEST(NativeHttpFetchLarge, HundredsOfMegabytesArriveWhole) {
  constexpr std::size_t kSize = 300U << 20;  // 300 MiB
  HttplibServer server(large_reply_server(kSize));
  const auto response = native_http_fetch(request(server.url("/large")));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body.size(), kSize);
  EXPECT_EQ(response.body.find_first_not_of('x'), std::string::npos);
}

long virtual_memory_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7)) * 1024;
  }
  return -1;
}

/// In a child process whose address space is capped, a reply larger than what is left (but within the
/// default limit): the request fails like a body that ends early, and nothing crashes.
int fetch_beyond_the_memory_limit() {
  constexpr std::size_t kSize = 1024U << 20;  // 1 GiB
  HttplibServer server(large_reply_server(kSize));
  const auto warm = native_http_fetch(request(server.url("/nothing")));  // the server is up and answers
  if (warm.status != 404) return 2;
  const rlimit cap{static_cast<rlim_t>(virtual_memory_bytes() + (256L << 20)), RLIM_INFINITY};
  if (::setrlimit(RLIMIT_AS, &cap) != 0) return 3;
  const auto response = native_http_fetch(request(server.url("/large")));
  if (response.status != 0 || response.ok || !response.body.empty()) return 4;
  if (response.error != "error reading a body from connection for url (" + server.url("/large") + ")") return 5;
  return 0;
}

TEST(NativeHttpFetchLarge, ReplyLargerThanMemoryFailsWithoutACrash) {
#ifdef KESTRIN_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory does not work under an address-space limit";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's exit code names the first check that failed (0: all held).
  EXPECT_EXIT(std::exit(fetch_beyond_the_memory_limit()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kestrin
