// The CA list compiled into kestrin_http itself (the library the program links): Mozilla's list from
// KESTRIN_MOZILLA_CA_DIR and, in a test build only, KESTRIN_TEST_CA after it.
#include "http_ca_bundle.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "http_test_support.hpp"
#include "native_http_fetch.hpp"

namespace kestrin {
namespace {

using http_test::read_file;

// Splits KESTRIN_MOZILLA_CAS on '|' and skips empty pieces, so "a||b|" yields {"a", "b"}.
std::vector<std::string> split(const std::string& joined) {
  std::vector<std::string> parts;
  std::stringstream in(joined);
  for (std::string part; std::getline(in, part, '|');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// Adds a newline only to non-empty text that lacks one: "X" becomes "X\n", and "" stays "".
std::string with_final_newline(std::string text) {
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  return text;
}

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  // The search restarts one past each hit, so overlapping matches count: "aa" occurs twice in
  // "aaa".
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Empty when the build names no test CA. Every use checks that first.
const std::string kTestCa = KESTRIN_TEST_CA_FILE;

TEST(EmbeddedCaBundle, IsMozillasListInFileNameOrder) {
  const auto files = split(KESTRIN_MOZILLA_CAS);
  ASSERT_FALSE(files.empty());
  std::string mozilla;
  for (const auto& file : files) mozilla += with_final_newline(read_file(file));
  const std::string test_ca = kTestCa.empty() ? "" : with_final_newline(read_file(kTestCa));
  const std::string_view bundle = http::embedded_ca_bundle();
  // Comparing the whole text checks both the file order and that nothing extra is present.
  EXPECT_EQ(bundle, mozilla + test_ca);
  // Guards against a directory with few or no certificates passing the comparison above.
  EXPECT_GT(count(mozilla, "-----BEGIN CERTIFICATE-----"), 100U);  // Mozilla's list holds about 140 roots
  // Counting certificates on both sides also shows how many differ when the comparison fails.
  EXPECT_EQ(count(bundle, "-----BEGIN CERTIFICATE-----"),
            count(mozilla, "-----BEGIN CERTIFICATE-----") + count(test_ca, "-----BEGIN CERTIFICATE-----"));
}

TEST(EmbeddedCaBundle, HoldsNoLocallyAddedAuthority) {
  // /usr/local/share/ca-certificates is where a machine adds its own CAs (they end up in /etc/ssl/certs).
  const std::filesystem::path local = "/usr/local/share/ca-certificates";
  if (!std::filesystem::exists(local)) GTEST_SKIP() << "no " << local << " on this machine";
  const std::string_view bundle = http::embedded_ca_bundle();
  int checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(local)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".crt") continue;
    // The test CA may itself be installed among the local CAs, and a test build embeds it on
    // purpose.
    if (!kTestCa.empty() && std::filesystem::equivalent(entry.path(), kTestCa)) continue;
    const std::string pem = read_file(entry.path().string());
    const auto begin = pem.find('\n');
    const auto end = pem.find("-----END");
    if (begin == std::string::npos || end == std::string::npos) continue;
    // Compares only the text from after the first line up to the END marker, so a copy with
    // another first line or line ending is still found.
    EXPECT_EQ(bundle.find(pem.substr(begin + 1, end - begin - 1)), std::string_view::npos) << entry.path();
    ++checked;
  }
  // Having no local .crt file reports as skipped instead of passing with nothing checked.
  if (checked == 0) GTEST_SKIP() << "no local CA on this machine";
}

TEST(EmbeddedCaBundle, SelfSignedServerIsRefused) {
  http_test::TempDir dir;
  const auto cert = http_test::make_self_signed(KESTRIN_OPENSSL_PROGRAM, dir, "self", "IP:127.0.0.1");
  auto server = std::make_unique<httplib::SSLServer>(cert.cert.c_str(), cert.key.c_str());
  server->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
  http_test::HttplibServer running(std::move(server));
  const std::string url = running.url("/", "https");
  const auto response = native_http_fetch({url, "GET", {}, std::nullopt});
  // A refused connection yields status 0 together with an error text that names the URL.
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.error, std::optional<std::string>("certificate not trusted: self-signed certificate for url (" + url + ")"));
}

}  // namespace
}  // namespace kestrin
