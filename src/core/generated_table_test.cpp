// The generated source itself: a table rendered at build time from fixture files with awkward keys and
// bytes is compiled into this test, and must give back exactly those files.
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "assets.hpp"
#include "fixture_files.hpp"

namespace kestrin {
namespace {

TEST(GeneratedTable, HoldsEveryFileUnderItsKeyByteForByte) {
  const auto files = embed::fixture_files();
  ASSERT_EQ(asset_table().size(), files.size());
  for (const auto& file : files) {
    SCOPED_TRACE(file.key);
    const auto found = std::find_if(asset_table().begin(), asset_table().end(),
                                    [&](const AssetEntry& entry) { return entry.key == file.key; });
    ASSERT_NE(found, asset_table().end());
    const auto asset = lookup_asset(file.key, asset_table());
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->bytes, file.bytes);
  }
}

TEST(GeneratedTable, StoresIdenticalContentsOnce) {
  std::map<std::string, const unsigned char*> stored_for_contents;
  std::map<const unsigned char*, std::string> contents_at;
  for (const auto& entry : asset_table()) {
    SCOPED_TRACE(entry.key);
    const auto asset = lookup_asset(entry.key, asset_table());
    ASSERT_TRUE(asset.has_value());
    const auto [by_contents, new_contents] = stored_for_contents.try_emplace(asset->bytes, entry.data);
    EXPECT_EQ(by_contents->second, entry.data) << "identical contents stored twice";
    const auto [by_data, new_data] = contents_at.try_emplace(entry.data, asset->bytes);
    EXPECT_EQ(by_data->second, asset->bytes) << "different contents share storage";
  }
  // The fixture has two identical scripts among its files.
  EXPECT_EQ(stored_for_contents.size(), embed::fixture_files().size() - 1);
}

}  // namespace
}  // namespace kestrin
