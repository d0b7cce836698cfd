// Turns the files of the built interface into the asset table: Brotli-compressed, identical contents
// stored once. Used at build time by embed_assets, and by tests to build small tables in memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets.hpp"  // the table format (kestrin_core), header only here

namespace kestrin::embed {

/// Brotli at the given quality (0-11) with the largest standard window.
std::string brotli_compress(std::string_view bytes, int quality);

/// Quality 11 (smallest output) for files up to 1 MiB, which covers the interface's own pages, scripts and
/// style sheets; larger files (screenshots, archives) get 9, dozens of times faster for somewhat larger
/// output, so that a big file does not stall the build for minutes.
int quality_for_size(std::size_t size);

/// One file to embed: its table key ("/" + path relative to the interface directory) and its bytes.
struct SourceFile {
  std::string key;
  std::string bytes;
};

/// The table before it is written out: each distinct content compressed once, entries pointing at them.
struct Plan {
  struct Entry {
    std::string key;
    std::size_t blob;  // index into blobs
  };
  std::vector<std::string> blobs;  // compressed
  std::vector<Entry> entries;      // sorted by key
};

/// Compresses the files, storing identical contents once. `quality` < 0 means quality_for_size.
Plan make_plan(std::vector<SourceFile> files, int quality = -1);

/// C++ source that defines kestrin::asset_table() over the plan.
std::string render_source(const Plan& plan);

/// Reads the given files (paths relative to `root`, "/" separated) as SourceFiles.
/// Throws std::runtime_error naming the file when one cannot be read.
std::vector<SourceFile> read_files(const std::filesystem::path& root, std::span<const std::string> relative_paths);

/// A table held in memory, for tests and fuzzing: the same shape as the generated one.
class MemoryTable {
 public:
  /// Quality 5 by default: tests build many tables, and every quality decodes alike.
  explicit MemoryTable(std::vector<SourceFile> files, int quality = 5);
  MemoryTable(const MemoryTable&) = delete;
  MemoryTable& operator=(const MemoryTable&) = delete;

  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  Plan plan_;
  std::vector<AssetEntry> entries_;
};

}  // namespace kestrin::embed
