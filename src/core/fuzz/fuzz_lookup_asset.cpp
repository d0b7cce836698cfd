// libFuzzer harness: arbitrary request paths against small tables, with and without an index page.
// Beyond "no crash, no sanitizer report", it checks what must hold for every path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "asset_embedder.hpp"
#include "assets.hpp"

namespace {

using kestrin::embed::MemoryTable;

const MemoryTable& with_index() {
  static const MemoryTable table({
      {"/index.html", "<!doctype html><div id=\"root\"></div>"},
      {"/assets/index-abc.js", "console.log('interface')"},
      {"/docs.html", "<html>docs</html>"},
      {"/guide/index.html", "<html>guide</html>"},
      {"/a b/\xC3\xA9.txt", "percent"},
      {"/%ZZ", "literal"},
      {"/\xEF\xBF\xBD", "replacement"},
      {"/data", "{\"a\":[1,2]}"},
  });
  return table;
}

const MemoryTable& without_index() {
  static const MemoryTable table({{"/app.js", "console.log(1)"}, {"/a/index.html", "<html>a</html>"}});
  return table;
}

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);

  // With an index page every path resolves.
  const auto found = kestrin::lookup_asset(path, with_index().entries());
  check(found.has_value() && !found->mime_type.empty());

  const auto maybe = kestrin::lookup_asset(path, without_index().entries());
  if (maybe) check(maybe->bytes == "console.log(1)" || maybe->bytes == "<html>a</html>");

  // One trailing "/" never changes the result.
  if (!path.ends_with('/')) {
    const auto slashed = kestrin::lookup_asset(std::string(path) + "/", with_index().entries());
    check(slashed.has_value() && slashed->bytes == found->bytes && slashed->mime_type == found->mime_type);
  }
  return 0;
}
