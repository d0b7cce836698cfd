// Test fixture: files whose keys and bytes stress the generated source (quotes, backslashes, question
// marks, octal digits after escapes, every byte value, non-ASCII names, empty and duplicate contents).
// make_fixture_table writes a table of them at build time; generated_table_test compiles that table
// and compares it with these same files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asset_embedder.hpp"

namespace kestrin::embed {

inline std::vector<SourceFile> fixture_files() {
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte.push_back(static_cast<char>(i));
  std::string large;  // larger than one decoding chunk, and not very compressible
  std::uint32_t state = 12345;
  for (int i = 0; i < 300000; ++i) {
    state = state * 1664525u + 1013904223u;
    large.push_back(static_cast<char>('a' + (state >> 24) % 26));
  }
  return {
      {"/index.html", "<!doctype html><title>fixture</title>"},
      {"/bytes.bin", every_byte},
      {"/quote\"back\\slash?\?=.txt", "?\?=?\?/ \"quoted\" \\0\\1"},
      {"/caf\xC3\xA9/\xE2\x9C\x93 0.json", "{\"digits after escapes\": \"\\n123\"}"},
      {"/empty.txt", ""},
      {"/copy-a.js", "export const same = 1;\n"},
      {"/nested/copy-b.js", "export const same = 1;\n"},
      {"/large.txt", large},
  };
}

}  // namespace kestrin::embed
