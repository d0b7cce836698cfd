// The asset embedder: identical contents stored once, compression that lookup_asset reads back, and
// the build-time tool run on a directory of files.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "asset_embedder.hpp"
#include "assets.hpp"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

// Six keys hold four distinct contents. The two "<svg/>" files share one blob and the two empty
// files share another, while "<svg />" and the doctype text get one each. So entries stay at six
// and blobs drop to four.
TEST(EmbedPlan, StoresIdenticalContentsOnceAndSortsKeys) {
  const auto plan = embed::make_plan({
      {"/kestrin-db-logo.svg", "<svg/>"},
      {"/index.html", "<!doctype html>"},
      {"/favicon.svg", "<svg/>"},
      {"/b.svg", "<svg />"},  // one byte apart is not identical
      {"/empty.txt", ""},
      {"/also-empty.txt", ""},
  }, 5);
  ASSERT_EQ(plan.entries.size(), 6u);
  EXPECT_EQ(plan.blobs.size(), 4u);
  std::vector<std::string> keys;
  for (const auto& entry : plan.entries) keys.push_back(entry.key);
  // Keys come out in string order whatever the input order was, so "/also-empty.txt", given last,
  // must come before "/b.svg".
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // Finds a key's blob index by a linear scan. A key absent from the plan records a failure and
  // yields 0, so the comparisons below still run instead of ending the test.
  const auto blob_of = [&](const std::string& key) {
    for (const auto& entry : plan.entries) {
      if (entry.key == key) return entry.blob;
    }
    ADD_FAILURE() << key;
    return std::size_t{0};
  };
  EXPECT_EQ(blob_of("/favicon.svg"), blob_of("/kestrin-db-logo.svg"));
  EXPECT_EQ(blob_of("/empty.txt"), blob_of("/also-empty.txt"));
  // Contents one space apart must stay separate: sharing goes by exact bytes only.
  EXPECT_NE(blob_of("/favicon.svg"), blob_of("/b.svg"));
  EXPECT_NE(blob_of("/favicon.svg"), blob_of("/index.html"));
}

// The round trip through lookup_asset must give back the original text whatever quality the table
// was built with, so each value gets its own table.
TEST(EmbedPlan, MemoryTableSharesStorageAndDecompressesAtEveryQuality) {
  for (int quality : {0, 5, 11}) {
    SCOPED_TRACE(quality);
    const std::string text = "export const shared = 'the same bytes';\n";
    embed::MemoryTable table({{"/a.js", text}, {"/b/a.js", text}, {"/c.txt", "other"}}, quality);
    ASSERT_EQ(table.entries().size(), 3u);
    // Indices follow key order (/a.js, /b/a.js, /c.txt). Equal data pointers mean the two scripts
    // share one stored array, and a different pointer for /c.txt shows that only equal contents
    // share.
    EXPECT_EQ(table.entries()[0].data, table.entries()[1].data);
    EXPECT_NE(table.entries()[0].data, table.entries()[2].data);
    EXPECT_EQ(lookup_asset("/b/a.js", table.entries())->bytes, text);
    EXPECT_EQ(lookup_asset("/c.txt", table.entries())->bytes, "other");
  }
}

// --- The command-line tool ------------------------------------------------------------------------

class TempDir {
 public:
  // mkdtemp replaces the trailing XXXXXX in place and creates the directory, which is why the
  // pattern is copied into a mutable string and path_ is taken from it afterwards. A failure
  // throws, so no test runs without its directory.
  TempDir() {
    const auto base = fs::temp_directory_path() / "kestrin-embed-test-XXXXXX";
    std::string pattern = base.string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // The error_code overload keeps a failed cleanup from throwing out of the destructor.
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // Parent directories are created first, so nested names such as "ui/assets/index-1.js" need one
  // call. Binary mode writes the bytes unchanged.
  void write(const std::string& relative, const std::string& bytes) const {
    const auto file = path_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }

 private:
  fs::path path_;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tool path is quoted for the shell and all output is discarded. The result is the exit code,
// or -1 when the process did not exit normally, for example when killed by a signal.
int run_tool(const std::string& arguments) {
  const std::string command = std::string("\"") + KESTRIN_EMBED_ASSETS + "\" " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Four files with three distinct contents: both icons hold "<svg/>", so the generated source must
// define exactly three blob arrays.
TEST(EmbedTool, WritesOneArrayPerDistinctContent) {
  TempDir dir;
  dir.write("ui/index.html", "<!doctype html>");
  dir.write("ui/favicon.svg", "<svg/>");
  dir.write("ui/kestrin-db-logo.svg", "<svg/>");
  dir.write("ui/assets/index-1.js", "console.log(1)");
  dir.write("list.txt", "index.html\nfavicon.svg\nkestrin-db-logo.svg\nassets/index-1.js\n");
  const auto out = dir.path() / "table.cpp";

  ASSERT_EQ(run_tool("--root " + (dir.path() / "ui").string() + " --list " + (dir.path() / "list.txt").string() +
                     " --out " + out.string() + " --quality 5"),
            0);
  const std::string source = read_file(out);
  // Collects the names of defined arrays into a set, so a name matched twice still counts once.
  const std::regex array_definition(R"(const unsigned char (blob_\d+)\[\] =)");
  std::set<std::string> arrays;
  for (std::sregex_iterator it(source.begin(), source.end(), array_definition), end; it != end; ++it) {
    arrays.insert((*it)[1]);
  }
  EXPECT_EQ(arrays.size(), 3u);
  // Both icons point at the same array.
  const std::regex icon_entry(R"re(\{std::string_view\("/(favicon|kestrin-db-logo)\.svg", \d+\), (blob_\d+),)re");
  std::set<std::string> icon_arrays;
  for (std::sregex_iterator it(source.begin(), source.end(), icon_entry), end; it != end; ++it) {
    icon_arrays.insert((*it)[2]);
  }
  EXPECT_EQ(icon_arrays.size(), 1u);
  EXPECT_NE(source.find("kestrin::asset_table()"), std::string::npos);
  EXPECT_FALSE(fs::exists(out.string() + ".partial"));
}

// Exit code 1 covers a listed file that does not exist and a list file that does not exist. Code 2
// covers a missing --list option and --list without its value. None of the four runs may create
// the output file.
TEST(EmbedTool, FailsWithoutWritingWhenAFileIsMissingOrArgumentsAreWrong) {
  TempDir dir;
  dir.write("ui/index.html", "<!doctype html>");
  dir.write("list.txt", "index.html\nmissing.js\n");
  const auto out = dir.path() / "table.cpp";
  const std::string root = " --root " + (dir.path() / "ui").string();
  EXPECT_EQ(run_tool(root + " --list " + (dir.path() / "list.txt").string() + " --out " + out.string()), 1);
  EXPECT_EQ(run_tool(root + " --list " + (dir.path() / "no-list.txt").string() + " --out " + out.string()), 1);
  EXPECT_EQ(run_tool(root + " --out " + out.string()), 2);
  EXPECT_EQ(run_tool(root + " --list"), 2);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace kestrin
