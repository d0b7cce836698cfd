#include "rendering.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace kestrin::platform {
namespace {

namespace fs = std::filesystem;

class RenderNode : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrin-dri-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  void touch(const std::string& name) { std::ofstream(dir_ / name).put('\0'); }
  fs::path dir_;
};

TEST_F(RenderNode, FoundOnlyWhenARenderNodeExists) {
  EXPECT_FALSE(has_gpu_render_node(dir_));  // empty
  touch("card0");                           // a display controller alone cannot render
  touch("by-path");
  EXPECT_FALSE(has_gpu_render_node(dir_));
  touch("renderD128");
  EXPECT_TRUE(has_gpu_render_node(dir_));
}

TEST_F(RenderNode, AMissingDirectoryMeansNone) {
  EXPECT_FALSE(has_gpu_render_node(dir_ / "absent"));
  touch("file");
  EXPECT_FALSE(has_gpu_render_node(dir_ / "file"));  // not a directory
}

}  // namespace
}  // namespace kestrin::platform
