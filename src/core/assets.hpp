// The interface files compiled into the executable, and their lookup by request path.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrin {

/// One entry of the generated table: a key ("/" + path in the built interface) and its Brotli-compressed bytes.
/// Entries with identical contents point at the same stored bytes.
struct AssetEntry {
  std::string_view key;
  const unsigned char* data;
  std::size_t size;
};

/// The generated table of the built interface.
std::span<const AssetEntry> asset_table();

struct Asset {
  std::string bytes;
  std::string mime_type;
};

/// Finds the file for a request path of the window's own pages: trailing "/" dropped, percent-decoded
/// (invalid UTF-8 becomes U+FFFD), empty meaning "index.html", then the keys path, path + ".html",
/// path + "/index.html" and "index.html" in that order. Decompressed, with its MIME type.
std::optional<Asset> lookup_asset(std::string_view path, std::span<const AssetEntry> table);
inline std::optional<Asset> lookup_asset(std::string_view path) { return lookup_asset(path, asset_table()); }

}  // namespace kestrin
