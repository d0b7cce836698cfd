// write_file_replacing and ReplacingFile on a real folder: the file is written whole, replaces an older
// one through links and with its permissions, any name the folder takes works, and a failed save leaves
// nothing new behind and the chosen name as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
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
    // The process id and the test name keep concurrent runs and different tests out of each
    // other's folders; the removal clears anything an earlier interrupted run left behind.
    folder = fs::temp_directory_path() / ("kestrin-save-test-" + std::to_string(::getpid()) + "-" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Lists only the folder's own entries, dot names included, so a leftover ".kestrin-save-…"
  // temporary shows up here.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
    return found;
  }
  // Reads the file as raw bytes; an empty file reads as the empty string, which the empty save in
  // the first test relies on.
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
  // About 3 MiB, large enough that the append loop may need several write calls.
  std::string large(3 * 1024 * 1024 + 7, 'x');
  large.back() = '\n';
  // The three saves run in order, so the second and third each replace an existing file; the last
  // one checks that an empty text leaves an empty file.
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
  // The chosen name is a directory, so it is not a regular file and its mode is not copied; the
  // rename of a file onto it fails, and commit removes the temporary.
  const auto taken = write_file_replacing((folder / "taken.csv").string(), "id\n1\n");
  ASSERT_TRUE(taken.has_value());
  EXPECT_NE(taken->find("cannot save"), std::string::npos) << *taken;
  EXPECT_EQ(names(), std::set<std::string>{"taken.csv"});
  EXPECT_EQ(read(folder / "taken.csv" / "inside.txt"), "kept");
}

// What a save does to the file the user chose, and what it leaves in the folder.
struct SaveCase {
  const char* what;
  // Each case sets up the folder its own way and returns the name the save is given.
  std::function<fs::path(const fs::path& folder)> prepare;  // returns the path chosen in the dialog
  // Whether the save should succeed; `check` looks at the failure text only in cases where this is
  // false.
  bool saved;
  std::function<void(const fs::path& folder, const std::optional<std::string>& failure)> check;
};

TEST_F(SaveFolder, SaveCases) {
  const std::string long_name = std::string(250, 'n') + ".csv";  // 254 bytes; folders take up to 255
  const SaveCase cases[] = {
      {"through a link to a file elsewhere: the file is replaced, the link stays",
       [](const fs::path& folder) {
         fs::create_directory(folder / "real");
         std::ofstream(folder / "real" / "data.csv") << "old";
         // A relative link target is resolved from the link's own folder, so this names
         // real/data.csv.
         fs::create_symlink("real/data.csv", folder / "link.csv");
         return folder / "link.csv";
       },
       true,
       [](const fs::path& folder, const auto&) {
         EXPECT_TRUE(fs::is_symlink(folder / "link.csv"));
         EXPECT_EQ(read(folder / "real" / "data.csv"), "new\n");
         // The temporary is created beside the resolved file, in "real", so a single entry there
         // shows it was renamed away.
         EXPECT_EQ(std::distance(fs::directory_iterator(folder / "real"), {}), 1);  // no temporary left
       }},
      {"through a chain of links",
       [](const fs::path& folder) {
         std::ofstream(folder / "data.csv") << "old";
         fs::create_symlink("data.csv", folder / "one.csv");
         // An absolute link to another link; the save must follow the whole chain down to
         // data.csv.
         fs::create_symlink(folder / "one.csv", folder / "two.csv");
         return folder / "two.csv";
       },
       true,
       [](const fs::path& folder, const auto&) {
         EXPECT_TRUE(fs::is_symlink(folder / "two.csv"));
         EXPECT_TRUE(fs::is_symlink(folder / "one.csv"));
         EXPECT_EQ(read(folder / "data.csv"), "new\n");
       }},
      {"a link to nothing is refused and kept",
       [](const fs::path& folder) {
         // The link's lstat succeeds but resolving it fails, so the save stops before any
         // temporary is made.
         fs::create_symlink("missing.csv", folder / "dangling.csv");
         return folder / "dangling.csv";
       },
       false,
       [](const fs::path& folder, const auto& failure) {
         EXPECT_NE(failure->find("cannot save through the link"), std::string::npos) << *failure;
         EXPECT_TRUE(fs::is_symlink(folder / "dangling.csv"));
         // Refusing the link must not create the file it points to.
         EXPECT_FALSE(fs::exists(folder / "missing.csv"));
       }},
      {"a private file stays private",
       [](const fs::path& folder) {
         std::ofstream(folder / "secret.csv") << "old";
         // 0600. Without the mode copy, the temporary would keep 0666 less the umask and the file
         // would become readable by others.
         fs::permissions(folder / "secret.csv", fs::perms::owner_read | fs::perms::owner_write);
         return folder / "secret.csv";
       },
       true,
       [](const fs::path& folder, const auto&) {
         EXPECT_EQ(fs::status(folder / "secret.csv").permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
         EXPECT_EQ(read(folder / "secret.csv"), "new\n");
       }},
      {"a file shared with its group keeps that",
       [](const fs::path& folder) {
         std::ofstream(folder / "shared.csv") << "old";
         // 0660. A umask such as 022 would remove group write from a new file, so keeping it shows
         // that the mode was copied.
         fs::permissions(folder / "shared.csv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
         return folder / "shared.csv";
       },
       true,
       [](const fs::path& folder, const auto&) {
         EXPECT_EQ(fs::status(folder / "shared.csv").permissions() & fs::perms::mask,
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
       }},
      {"a name as long as the folder allows",
       [long_name](const fs::path& folder) { return folder / long_name; },
       true,
       [long_name](const fs::path& folder, const auto&) {
         EXPECT_EQ(read(folder / long_name), "new\n");
         EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
       }},
      {"a failed write leaves the older file as it was",
       [](const fs::path& folder) {
         std::ofstream(folder / "full.csv") << "old";
         return folder / "full.csv";
       },
       false,
       [](const fs::path& folder, const auto& failure) {
         EXPECT_NE(failure->find("cannot write"), std::string::npos) << *failure;
         EXPECT_EQ(read(folder / "full.csv"), "old");
         EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
       }},
  };
  for (const SaveCase& c : cases) {
    // Every case reuses the fixture's folder, so it is wiped and recreated before each one.
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path chosen = c.prepare(folder);
    std::optional<std::string> failure;
    // The case is picked by the prefix of its description; prepare has already written "old"
    // before the limit is lowered.
    if (std::string(c.what).starts_with("a failed write")) {
      // A file size limit makes the write itself fail (EFBIG), as a full disk would.
      rlimit before{};
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
      rlimit small = before;
      // A 2-byte soft limit means the 4 bytes of "new\n" cannot all be written, so append reports
      // a write failure.
      small.rlim_cur = 2;
      // SIGXFSZ is ignored so that going past the limit makes write fail instead of killing the
      // test process. The limit is restored before the handler.
      const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
      failure = write_file_replacing(chosen.string(), "new\n");
      ::setrlimit(RLIMIT_FSIZE, &before);
      std::signal(SIGXFSZ, old_handler);
    } else {
      failure = write_file_replacing(chosen.string(), "new\n");
    }
    // On an unexpected result, the message shows the failure text, or "saved" when there was none.
    EXPECT_EQ(!failure.has_value(), c.saved) << failure.value_or("saved");
    c.check(folder, failure);
  }
}

TEST_F(SaveFolder, AFileWrittenInPiecesAppearsOnlyWhenCommitted) {
  const fs::path target = folder / "Article.jsonl";
  std::ofstream(target) << "old";
  {
    auto opened = ReplacingFile::open(target.string());
    ASSERT_TRUE(std::holds_alternative<ReplacingFile>(opened));
    auto& file = std::get<ReplacingFile>(opened);
    // The empty piece must be accepted and add nothing.
    for (const char* piece : {"{\"id\":1}\n", "", "{\"id\":2}\n"}) EXPECT_EQ(file.append(piece), std::nullopt);
    // Until commit, only the temporary holds the new text.
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(file.commit(), std::nullopt);
  }
  EXPECT_EQ(read(target), "{\"id\":1}\n{\"id\":2}\n");
  {
    // Abandoned: the chosen name keeps what it had, and the temporary is removed.
    auto opened = ReplacingFile::open(target.string());
    ASSERT_TRUE(std::holds_alternative<ReplacingFile>(opened));
    // The variant goes out of scope without a commit, so the destructor abandons the save and
    // unlinks the temporary.
    EXPECT_EQ(std::get<ReplacingFile>(opened).append("partial"), std::nullopt);
  }
  EXPECT_EQ(read(target), "{\"id\":1}\n{\"id\":2}\n");
  // Neither the committed save nor the abandoned one leaves a temporary beside the file.
  EXPECT_EQ(names(), std::set<std::string>{"Article.jsonl"});
}

}  // namespace
}  // namespace kestrin
