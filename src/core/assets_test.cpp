// lookup_asset over small tables built here, and over the real table generated from the built interface.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "asset_embedder.hpp"
#include "assets.hpp"

namespace kestrin {
namespace {

constexpr const char* kIndex = "<!doctype html><title>Kestrin DB</title><div id=\"root\"></div>";
constexpr const char* kScript = "import './core.js'; console.log('interface');";

embed::MemoryTable& sample_table() {
  static embed::MemoryTable table({
      {"/index.html", kIndex},
      {"/assets/index-abc123.js", kScript},
      {"/docs.html", "<html><body>docs</body></html>"},
      {"/guide/index.html", "<html>guide</html>"},
      {"/a b/\xC3\xA9t\xC3\xA9.txt", "summer"},
      {"/%ZZ", "a key with a literal percent sign"},
      {"/\xEF\xBF\xBD.txt", "the replacement character"},
      {"/data", "{\"sniffed\": true}"},
      {"/LOGO.PNG", "not really a png"},
  });
  return table;
}

struct LookupCase {
  const char* path;
  std::optional<std::string> key;  // the entry expected, by its key in sample_table
  const char* mime_type;
};

std::string contents_of(const std::string& key) {
  for (const auto& entry : sample_table().entries()) {
    if (entry.key == key) return lookup_asset(key, sample_table().entries())->bytes;
  }
  ADD_FAILURE() << "no entry " << key;
  return {};
}

class LookupAsset : public testing::TestWithParam<LookupCase> {};

TEST_P(LookupAsset, FindsTheExpectedEntry) {
  const auto& c = GetParam();
  const auto asset = lookup_asset(c.path, sample_table().entries());
  ASSERT_EQ(asset.has_value(), c.key.has_value());
  if (!c.key) return;
  EXPECT_EQ(asset->bytes, contents_of(*c.key));
  EXPECT_EQ(asset->mime_type, c.mime_type);
}

INSTANTIATE_TEST_SUITE_P(
    SampleTable, LookupAsset,
    testing::Values(
        // The index page: empty, "/", and any path that matches nothing.
        LookupCase{"", "/index.html", "text/html"}, LookupCase{"/", "/index.html", "text/html"},
        LookupCase{"/index.html", "/index.html", "text/html"}, LookupCase{"/objects", "/index.html", "text/html"},
        LookupCase{"/objects/Article/42", "/index.html", "text/html"},
        // Exact keys, with and without the leading "/", and with one trailing "/".
        LookupCase{"/assets/index-abc123.js", "/assets/index-abc123.js", "text/javascript"},
        LookupCase{"assets/index-abc123.js", "/assets/index-abc123.js", "text/javascript"},
        LookupCase{"/assets/index-abc123.js/", "/assets/index-abc123.js", "text/javascript"},
        // Only one leading "/" is removed, only one trailing "/" is.
        LookupCase{"//assets/index-abc123.js", "/index.html", "text/html"},
        LookupCase{"/assets/index-abc123.js//", "/index.html", "text/html"},
        // The ".html" and "/index.html" fallbacks.
        LookupCase{"/docs", "/docs.html", "text/html"}, LookupCase{"/docs/", "/docs.html", "text/html"},
        LookupCase{"/guide", "/guide/index.html", "text/html"}, LookupCase{"/guide/", "/guide/index.html", "text/html"},
        // Percent-encoded paths find what their decoded form finds; hex digits in either case.
        LookupCase{"/a%20b/%C3%A9t%c3%a9.txt", "/a b/\xC3\xA9t\xC3\xA9.txt", "text/plain"},
        LookupCase{"/a b/\xC3\xA9t\xC3\xA9.txt", "/a b/\xC3\xA9t\xC3\xA9.txt", "text/plain"},
        LookupCase{"/%61ssets%2Findex-abc123.js", "/assets/index-abc123.js", "text/javascript"},
        LookupCase{"/%64ocs", "/docs.html", "text/html"},
        // Decoding comes after the trailing "/" is dropped: an encoded slash is a real part of the path.
        LookupCase{"/docs%2F", "/index.html", "text/html"},
        // An invalid escape stays as it is.
        LookupCase{"/%ZZ", "/%ZZ", "text/plain"}, LookupCase{"/%", "/index.html", "text/html"},
        LookupCase{"/%4", "/index.html", "text/html"},
        // Bytes that are not UTF-8 after decoding become U+FFFD.
        LookupCase{"/%FF.txt", "/\xEF\xBF\xBD.txt", "text/plain"},
        LookupCase{"/\xFF.txt", "/\xEF\xBF\xBD.txt", "text/plain"},
        LookupCase{"/%C3.txt", "/\xEF\xBF\xBD.txt", "text/plain"},
        LookupCase{"/%ED%A0%80", "/index.html", "text/html"},
        // The MIME type comes from the name of the entry found (extension in any case), else the contents.
        LookupCase{"/LOGO.PNG", "/LOGO.PNG", "image/png"}, LookupCase{"/data", "/data", "application/json"}));

TEST(LookupAsset, InvalidUtf8NeverFailsAndFallsBackToTheIndex) {
  const char* paths[] = {"/%80", "/%C0%AF", "/%F5%80%80%80", "/%F4%90%80%80", "/%E0%80%AF",
                         "/\xC3", "/\xE2\x82", "/%EF%BF", "/x/%FE%FF/", "/%00", "\xF0\x9F\x98"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const auto asset = lookup_asset(path, sample_table().entries());
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->bytes, kIndex);
  }
}

TEST(LookupAsset, WithoutAnIndexPageAnUnknownPathIsNotFound) {
  embed::MemoryTable table(std::vector<embed::SourceFile>{{"/app.js", kScript}});
  EXPECT_FALSE(lookup_asset("", table.entries()).has_value());
  EXPECT_FALSE(lookup_asset("/objects", table.entries()).has_value());
  EXPECT_FALSE(lookup_asset("/%FF", table.entries()).has_value());
  EXPECT_TRUE(lookup_asset("/app.js", table.entries()).has_value());
  EXPECT_FALSE(lookup_asset("/anything", {}).has_value());
}

TEST(LookupAsset, DecompressesEntriesOfAnySize) {
  std::string repetitive(20 * 1024 * 1024, 'k');  // compresses to a few bytes, expands far past any buffer
  std::string varied;
  std::uint32_t state = 7;
  for (int i = 0; i < 1 << 20; ++i) {
    state = state * 1103515245u + 12345u;
    varied.push_back(static_cast<char>(state >> 16));
  }
  embed::MemoryTable table({{"/repetitive.bin", repetitive}, {"/varied.bin", varied}}, 1);
  const auto first = lookup_asset("/repetitive.bin", table.entries());
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->bytes == repetitive);
  const auto second = lookup_asset("/varied.bin", table.entries());
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->bytes == varied);
}

TEST(LookupAsset, DamagedEntryIsNotServed) {
  embed::MemoryTable good({{"/index.html", kIndex}, {"/app.js", std::string(5000, 'x') + kScript}});
  const AssetEntry& script = good.entries()[0].key == "/app.js" ? good.entries()[0] : good.entries()[1];
  const unsigned char garbage[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x12};
  const AssetEntry damaged[] = {
      {"/cut.js", script.data, script.size / 2},  // stream ends early
      {"/garbage.js", garbage, sizeof garbage},   // not a Brotli stream
      {"/empty.js", garbage, 0},
  };
  for (const auto& entry : damaged) {
    SCOPED_TRACE(entry.key);
    EXPECT_FALSE(lookup_asset(entry.key, damaged).has_value());
  }
}

// --- The table generated from the built interface ----------------------------------------------

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every byte outside letters, digits and "/" percent-encoded: decoding gives back the exact file name.
std::string percent_encode(const std::string& key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : key) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || c == '/') {
      out.push_back(c);
    } else {
      out += {'%', kHex[b >> 4], kHex[b & 15]};
    }
  }
  return out;
}

TEST(RealAssetTable, HoldsEveryBuiltFileWithItsContents) {
  const std::filesystem::path ui_dir = KESTRIN_UI_DIR;
  std::map<std::string, std::filesystem::path> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(ui_dir)) {
    if (item.is_regular_file()) files["/" + item.path().lexically_relative(ui_dir).generic_string()] = item.path();
  }
  ASSERT_EQ(asset_table().size(), files.size());
  for (const auto& file : files) {
    const std::string& key = file.first;  // a plain name: clang 14 cannot capture a structured binding
    const std::filesystem::path& path = file.second;
    SCOPED_TRACE(key);
    ASSERT_TRUE(std::any_of(asset_table().begin(), asset_table().end(),
                            [&](const AssetEntry& entry) { return entry.key == key; }))
        << "not embedded: the table is older than the built interface";
    const auto asset = lookup_asset(percent_encode(key));
    ASSERT_TRUE(asset.has_value());
    EXPECT_TRUE(asset->bytes == read_file(path));
  }
}

TEST(RealAssetTable, HoldsThePagesFilesWithTheirTypes) {
  const std::map<std::string, std::string> fixed{
      {"/index.html", "text/html"}, {"/favicon.svg", "image/svg+xml"}, {"/kestrin-db-logo.svg", "image/svg+xml"}};
  for (const auto& [key, mime_type] : fixed) {
    SCOPED_TRACE(key);
    const auto asset = lookup_asset(key);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->mime_type, mime_type);
  }
  const std::pair<std::regex, std::string> hashed[] = {
      {std::regex(R"(/assets/index-[A-Za-z0-9_-]+\.js)"), "text/javascript"},
      {std::regex(R"(/assets/core-[A-Za-z0-9_-]+\.js)"), "text/javascript"},
      {std::regex(R"(/assets/index-[A-Za-z0-9_-]+\.css)"), "text/css"},
  };
  for (const auto& expected : hashed) {
    const std::regex& pattern = expected.first;  // plain names: clang 14 cannot capture structured bindings
    const std::string& mime_type = expected.second;
    SCOPED_TRACE(mime_type);
    const auto count = std::count_if(asset_table().begin(), asset_table().end(), [&](const AssetEntry& entry) {
      return std::regex_match(entry.key.begin(), entry.key.end(), pattern) &&
             lookup_asset(percent_encode(std::string(entry.key)))->mime_type == mime_type;
    });
    EXPECT_EQ(count, 1);
  }
  // The index page is what "/" and a route of the interface load.
  EXPECT_NE(lookup_asset("/")->bytes.find("id=\"root\""), std::string::npos);
  EXPECT_EQ(lookup_asset("/objects")->bytes, lookup_asset("/index.html")->bytes);
}

TEST(RealAssetTable, StoresIdenticalContentsOnce) {
  std::map<std::string, const unsigned char*> stored_for_contents;
  for (const auto& entry : asset_table()) {
    SCOPED_TRACE(entry.key);
    const auto [found, added] =
        stored_for_contents.try_emplace(lookup_asset(percent_encode(std::string(entry.key)))->bytes, entry.data);
    EXPECT_EQ(found->second, entry.data);
  }
}

}  // namespace
}  // namespace kestrin
