#include "asset_embedder.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include <brotli/encode.h>

namespace kestrin::embed {
namespace {

struct EncoderDeleter {
  void operator()(BrotliEncoderState* state) const { BrotliEncoderDestroyInstance(state); }
};

// Octal escapes are always three digits, so a digit that follows can never be read as part of one.
void append_escaped(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "01234567";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = b >= 0x20 && b < 0x7F && c != '"' && c != '\\' && c != '?';
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('\\');
      out.push_back(kDigits[(b >> 6) & 7]);
      out.push_back(kDigits[(b >> 3) & 7]);
      out.push_back(kDigits[b & 7]);
    }
  }
}

// A string literal split into lines; adjacent literals are joined by the compiler.
void append_literal(std::string& out, std::string_view bytes) {
  constexpr std::size_t kBytesPerLine = 64;
  if (bytes.empty()) out += "\"\"";
  for (std::size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
    out += at == 0 ? "\"" : "\n    \"";
    append_escaped(out, bytes.substr(at, kBytesPerLine));
    out += '"';
  }
}

}  // namespace

std::string brotli_compress(std::string_view bytes, int quality) {
  std::unique_ptr<BrotliEncoderState, EncoderDeleter> encoder(BrotliEncoderCreateInstance(nullptr, nullptr, nullptr));
  if (!encoder) throw std::runtime_error("cannot create a Brotli encoder");
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(std::clamp(quality, 0, 11)));
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, BROTLI_MAX_WINDOW_BITS);
  BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_SIZE_HINT,
                            static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), 1u << 30)));

  std::string out;
  std::array<std::uint8_t, 64 * 1024> chunk;
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t available_in = bytes.size();
  do {
    std::uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    if (!BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &available_in, &next_in, &available_out,
                                     &next_out, nullptr)) {
      throw std::runtime_error("Brotli compression failed");
    }
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
  } while (!BrotliEncoderIsFinished(encoder.get()));
  return out;
}

int quality_for_size(std::size_t size) {
  // Measured on 8 MiB of a shared library: quality 11 took 43 s, quality 9 under 1 s for 16% more bytes.
  constexpr std::size_t kLarge = 1024 * 1024;
  return size > kLarge ? 9 : 11;
}

Plan make_plan(std::vector<SourceFile> files, int quality) {
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
  Plan plan;
  std::unordered_map<std::string, std::size_t> blob_of_contents;
  for (auto& file : files) {
    auto [found, added] = blob_of_contents.try_emplace(std::move(file.bytes), plan.blobs.size());
    if (added) {
      const std::string& contents = found->first;
      plan.blobs.push_back(brotli_compress(contents, quality < 0 ? quality_for_size(contents.size()) : quality));
    }
    plan.entries.push_back({std::move(file.key), found->second});
  }
  return plan;
}

std::string render_source(const Plan& plan) {
  std::string out;
  out += "// Generated at build time by embed_assets from the built interface. Do not edit.\n";
  out += "#include \"assets.hpp\"\n\nnamespace {\n\n";
  for (std::size_t i = 0; i < plan.blobs.size(); ++i) {
    out += "const unsigned char blob_" + std::to_string(i) + "[] =\n    ";
    append_literal(out, plan.blobs[i]);
    out += ";\n\n";
  }
  out += "const kestrin::AssetEntry entries[] = {\n";
  for (const auto& entry : plan.entries) {
    out += "    {std::string_view(";
    append_literal(out, entry.key);
    out += ", " + std::to_string(entry.key.size()) + "), blob_" + std::to_string(entry.blob) + ", " +
           std::to_string(plan.blobs[entry.blob].size()) + "},\n";
  }
  if (plan.entries.empty()) out += "    {std::string_view(), nullptr, 0},  // an array cannot be empty\n";
  out += "};\n\n}  // namespace\n\n";
  out += "std::span<const kestrin::AssetEntry> kestrin::asset_table() { return std::span(entries, " +
         std::to_string(plan.entries.size()) + "); }\n";
  return out;
}

std::vector<SourceFile> read_files(const std::filesystem::path& root, std::span<const std::string> relative_paths) {
  std::vector<SourceFile> files;
  files.reserve(relative_paths.size());
  for (const auto& relative : relative_paths) {
    const auto path = root / std::filesystem::path(relative);
    std::ifstream in(path, std::ios::binary);
    if (!in || !std::filesystem::is_regular_file(path)) throw std::runtime_error("cannot read " + path.string());
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    files.push_back({"/" + relative, std::move(bytes)});
  }
  return files;
}

MemoryTable::MemoryTable(std::vector<SourceFile> files, int quality) : plan_(make_plan(std::move(files), quality)) {
  entries_.reserve(plan_.entries.size());
  for (const auto& entry : plan_.entries) {
    const auto& blob = plan_.blobs[entry.blob];
    entries_.push_back({entry.key, reinterpret_cast<const unsigned char*>(blob.data()), blob.size()});
  }
}

}  // namespace kestrin::embed
