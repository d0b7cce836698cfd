// Build-time tool: writes the C++ source of the asset table from the files of the built interface.
//
//   embed_assets --root DIR --list FILE --out FILE [--quality 0-11]
//
// --list names the files to embed, one path relative to DIR per line ("/" separated), as CMake found them.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "asset_embedder.hpp"

namespace {

struct Options {
  std::filesystem::path root;
  std::filesystem::path list;
  std::filesystem::path out;
  int quality = -1;
};

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--root") {
      options.root = value;
    } else if (flag == "--list") {
      options.list = value;
    } else if (flag == "--out") {
      options.out = value;
    } else if (flag == "--quality") {
      options.quality = std::stoi(value);
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options.root.empty() && !options.list.empty() && !options.out.empty();
}

std::vector<std::string> read_list(const std::filesystem::path& list) {
  std::ifstream in(list);
  if (!in) throw std::runtime_error("cannot read the file list " + list.string());
  std::vector<std::string> paths;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(line);
  }
  return paths;
}

// Written beside the target and renamed over it, so an interrupted build never leaves half a table.
void write_atomically(const std::filesystem::path& out, const std::string& text) {
  auto partial = out;
  partial += ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) throw std::runtime_error("cannot write " + partial.string());
  }
  std::filesystem::rename(partial, out);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    if (!parse_options(argc, argv, options)) {
      std::cerr << "usage: embed_assets --root DIR --list FILE --out FILE [--quality 0-11]\n";
      return 2;
    }
    const auto paths = read_list(options.list);
    auto plan = kestrin::embed::make_plan(kestrin::embed::read_files(options.root, paths), options.quality);
    write_atomically(options.out, kestrin::embed::render_source(plan));
    std::size_t stored = 0;
    for (const auto& blob : plan.blobs) stored += blob.size();
    std::cout << "embed_assets: " << plan.entries.size() << " files, " << plan.blobs.size() << " distinct, " << stored
              << " bytes compressed\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "embed_assets: " << e.what() << '\n';
    return 1;
  }
}
