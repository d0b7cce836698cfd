// Lossy UTF-8: what lookup_asset applies to decoded paths, and what the MIME sniffer's text test builds on.
#include <string>

#include <gtest/gtest.h>

#include "utf8.hpp"

namespace kestrin {
namespace {

struct LossyCase {
  std::string bytes;
  std::string text;
};

void PrintTo(const LossyCase& c, std::ostream* os) {
  for (const unsigned char b : c.bytes) *os << "\\x" << std::hex << static_cast<int>(b);
}

class Utf8Lossy : public testing::TestWithParam<LossyCase> {};

TEST_P(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) { EXPECT_EQ(utf8::lossy(GetParam().bytes), GetParam().text); }

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Lossy,
    testing::Values(LossyCase{"", ""}, LossyCase{"plain /path", "plain /path"},
                    LossyCase{"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
                    LossyCase{std::string("a\0b", 3), std::string("a\0b", 3)},
                    // A lone continuation or an impossible byte: one replacement each.
                    LossyCase{"a\x80" "b", "a" + R + "b"}, LossyCase{"\xFF\xFE", R + R},
                    // A sequence cut short, at the end or before another character: one replacement.
                    LossyCase{"\xC3", R}, LossyCase{"\xE2\x82", R}, LossyCase{"\xE2\x82" "A", R + "A"},
                    LossyCase{"\xF0\x9F\x98", R}, LossyCase{"\xF0\x9F\x98/x", R + "/x"},
                    // Overlong forms, surrogates and code points past U+10FFFF: one replacement per byte.
                    LossyCase{"\xC0\xAF", R + R}, LossyCase{"\xE0\x80\xAF", R + R + R},
                    LossyCase{"\xED\xA0\x80", R + R + R}, LossyCase{"\xF4\x90\x80\x80", R + R + R + R},
                    LossyCase{"\xF5\x80", R + R}));

TEST(Utf8Step, TellsACutOffSequenceFromAnInvalidOne) {
  EXPECT_TRUE(utf8::next("\xE2\x82").cut_short);
  EXPECT_FALSE(utf8::next("\xE2\x82" "A").cut_short);
  EXPECT_FALSE(utf8::next("\xE2\x82" "A").valid);
  EXPECT_EQ(utf8::next("\xE2\x82\xAC").length, 3u);
  EXPECT_TRUE(utf8::next("\xE2\x82\xAC").valid);
}

}  // namespace
}  // namespace kestrin
