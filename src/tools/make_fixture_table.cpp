// Test helper run at build time: writes the generated table source for fixture_files() to argv[1].
#include <fstream>
#include <iostream>

#include "asset_embedder.hpp"
#include "fixture_files.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_fixture_table OUT.cpp\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << kestrin::embed::render_source(kestrin::embed::make_plan(kestrin::embed::fixture_files()));
  return out.flush() ? 0 : 1;
}
