#include "test_switches.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace kestrin::platform {
namespace {

std::variant<TestSwitches, std::string> parse(std::vector<const char*> args) { return parse_test_switches(args); }

TEST(TestSwitches, NoneByDefault) {
  const auto switches = std::get<TestSwitches>(parse({}));
  EXPECT_FALSE(switches.automation);
  EXPECT_FALSE(switches.report_first_paint);
  EXPECT_FALSE(switches.start_stamp_ns);
  EXPECT_FALSE(switches.save_dialog_folder);
}

TEST(TestSwitches, Automation) { EXPECT_TRUE(std::get<TestSwitches>(parse({"--automation"})).automation); }

TEST(TestSwitches, FirstPaintWithAndWithoutAStartStamp) {
  const auto plain = std::get<TestSwitches>(parse({"--report-first-paint"}));
  EXPECT_TRUE(plain.report_first_paint);
  EXPECT_FALSE(plain.start_stamp_ns);
  const auto stamped = std::get<TestSwitches>(parse({"--automation", "--report-first-paint=123456789012"}));
  EXPECT_TRUE(stamped.automation);
  EXPECT_TRUE(stamped.report_first_paint);
  EXPECT_EQ(stamped.start_stamp_ns, 123456789012);
}

TEST(TestSwitches, SaveDialogFolder) {
  EXPECT_EQ(std::get<TestSwitches>(parse({"--save-dialog-folder=/tmp/out"})).save_dialog_folder, "/tmp/out");
}

TEST(TestSwitches, KeepStorage) {
  EXPECT_FALSE(std::get<TestSwitches>(parse({"--automation"})).keep_storage);
  EXPECT_TRUE(std::get<TestSwitches>(parse({"--automation", "--keep-storage"})).keep_storage);
}

TEST(TestSwitches, AnythingElseIsAnError) {
  for (const char* arg : {"--automation=1", "--report-first-paint=", "--report-first-paint=12x", "--report-first-paint=-5",
                          "--report-first-paintx", "--save-dialog-folder=", "--save-dialog-folder=out",
                          "--save-dialog-folder", "--keep-storage=1", "--display=:0", "-a", "index.html", ""}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(parse({arg}))) << arg;
  }
}

}  // namespace
}  // namespace kestrin::platform
