/*
 * Resolves a request path to a stored asset. The path is percent-decoded, made valid UTF-8 and
 * tried against the table under four keys in turn. The first key found is brotli-decompressed and
 * given a MIME type from its key and bytes. Lookup scans the table for an exact key. The final
 * key, "/index.html", means a path with no match of its own falls back to the index when the table
 * has one.
 */
#include "assets.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <brotli/decode.h>

#include "mime.hpp"
#include "utf8.hpp"

namespace kestrin {
namespace {

// Returns -1 for a non-hex character, which makes percent_decode keep the '%' literally.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" with two hex digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the '%': "%41" decodes to 'A', but a trailing "%4" stays as it
    // is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // For example "%2F" gives 2*16+15 = 47, the byte '/'.
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return bytes;
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Streams into a growing buffer: an entry's decompressed size is not stored anywhere, and may be large.
std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string out;
  std::array<std::uint8_t, 64 * 1024> chunk;
  const std::uint8_t* next_in = data;
  std::size_t available_in = size;
  for (;;) {
    std::uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    const auto result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The bytes are appended before the result is checked, so output from the call that reports
    // success is kept; chunk.size() - available_out is what this call wrote.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      // The chunk filled up, so the loop runs again with a fresh chunk and the same remaining
      // input.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stored stream is cut short
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

const AssetEntry* find_entry(std::span<const AssetEntry> table, std::string_view key) {
  const auto found = std::find_if(table.begin(), table.end(), [&](const AssetEntry& e) { return e.key == key; });
  return found == table.end() ? nullptr : &*found;
}

}  // namespace

std::optional<Asset> lookup_asset(std::string_view path, std::span<const AssetEntry> table) {
  // One trailing slash is dropped, so "docs/" tries "/docs", "/docs.html" and "/docs/index.html",
  // and "/" becomes empty and falls to "index.html".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = utf8::lossy(percent_decode(path));
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.front() == '/') {
    decoded.erase(0, 1);
  }

  const std::array<std::string, 4> candidates{
      "/" + decoded,
      "/" + decoded + ".html",
      "/" + decoded + "/index.html",
      std::string("/index.html"),
  };
  for (const auto& key : candidates) {
    const AssetEntry* entry = find_entry(table, key);
    if (entry == nullptr) continue;
    auto bytes = brotli_decompress(entry->data, entry->size);
    // A damaged entry cannot be served; treat it like a missing one rather than serving garbage.
    if (!bytes) return std::nullopt;
    auto mime_type = mime_type_for(entry->key, *bytes);
    return Asset{std::move(*bytes), std::move(mime_type)};
  }
  return std::nullopt;
}

}  // namespace kestrin
