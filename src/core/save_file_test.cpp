// write_file_replacing on a real folder: the file is written whole, replaces an older one, and a failed
// save leaves nothing new behind and the chosen name as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "save_file.hpp"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

class SaveFolder : public testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("kestrin-save-test-" + std::to_string(::getpid()) + "-" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
    return found;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder;
};

TEST_F(SaveFolder, WritesTheWholeTextAndReplacesAnOlderFile) {
  const fs::path target = folder / "Article.jsonl";
  std::string large(3 * 1024 * 1024 + 7, 'x');
  large.back() = '\n';
  for (const std::string& contents : {std::string("{\"id\":\"1\"}\n"), large, std::string()}) {
    EXPECT_EQ(write_file_replacing(target.string(), contents), std::nullopt);
    EXPECT_EQ(read(target), contents);
    EXPECT_EQ(names(), std::set<std::string>{"Article.jsonl"});  // no temporary left beside it
  }
}

TEST_F(SaveFolder, AFailedSaveLeavesNoFileAndTheChosenNameUntouched) {
  // A missing folder: nothing can be created.
  const auto missing = write_file_replacing((folder / "no-such-folder" / "a.csv").string(), "a");
  ASSERT_TRUE(missing.has_value());
  EXPECT_NE(missing->find("no-such-folder"), std::string::npos) << *missing;
  EXPECT_TRUE(names().empty());

  // The chosen name is a folder: the text is written to the temporary, the rename fails, and the
  // temporary is removed.
  fs::create_directory(folder / "taken.csv");
  std::ofstream(folder / "taken.csv" / "inside.txt") << "kept";
  const auto taken = write_file_replacing((folder / "taken.csv").string(), "id\n1\n");
  ASSERT_TRUE(taken.has_value());
  EXPECT_NE(taken->find("cannot save"), std::string::npos) << *taken;
  EXPECT_EQ(names(), std::set<std::string>{"taken.csv"});
  EXPECT_EQ(read(folder / "taken.csv" / "inside.txt"), "kept");
}

}  // namespace
}  // namespace kestrin
