// Reading the argument of native_http_fetch: both forms, and the rejection texts for everything else.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "commands.hpp"

namespace kestrin {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// An argument that must be accepted, with the fields expected back; an absent or null body shows
// up as nullopt.
struct Accepted {
  const char* args;
  std::string url;
  std::string method;
  Headers headers;
  std::optional<std::string> body;
};

// A failing case is named by its JSON input.
void PrintTo(const Accepted& c, std::ostream* os) { *os << c.args; }

class AcceptedArgument : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedArgument, IsReadFieldByField) {
  const auto& c = GetParam();
  // parse is called with exceptions enabled, so a malformed case text fails the test by throwing
  // rather than reaching read_request_argument as a discarded value.
  const auto result = read_request_argument(nlohmann::ordered_json::parse(c.args));
  // The streamed message is built only when the assertion fails, so the string alternative is read
  // only when result holds it, showing the rejection text.
  ASSERT_TRUE(std::holds_alternative<NativeHttpRequest>(result)) << std::get<std::string>(result);
  const auto& request = std::get<NativeHttpRequest>(result);
  EXPECT_EQ(request.url, c.url);
  EXPECT_EQ(request.method, c.method);
  // Headers compare as an ordered vector of pairs, so order and the letter case of names are
  // checked along with the values. This depends on ordered_json keeping members in the order
  // parsed.
  EXPECT_EQ(request.headers, c.headers);
  EXPECT_EQ(request.body, c.body);
}

// "B" before "a" stays in that order rather than being sorted. Unknown members such as "timeout"
// and "extra" fall through every branch of read_object_form without a problem.
INSTANTIATE_TEST_SUITE_P(
    BothForms, AcceptedArgument,
    testing::Values(
        Accepted{R"({"request":{"url":"https://h/v1/meta","method":"post","headers":{"B":"2","a":"1"},"body":"{}"}})",
                 "https://h/v1/meta", "post", {{"B", "2"}, {"a", "1"}}, "{}"},
        // Keys in any order; headers keep the order given, names differing only in case both stay.
        Accepted{R"({"request":{"headers":{"X-A":"1","x-a":"2"},"body":null,"method":"GET","url":"u"}})", "u", "GET",
                 {{"X-A", "1"}, {"x-a", "2"}}, std::nullopt},
        // Absent body, empty body, empty headers, empty texts.
        Accepted{R"({"request":{"url":"u","method":"GET","headers":{}}})", "u", "GET", {}, std::nullopt},
        Accepted{R"({"request":{"url":"","method":"","headers":{},"body":""}})", "", "", {}, ""},
        // Other keys, in the request and beside it, are ignored.
        Accepted{R"({"other":1,"request":{"timeout":30,"url":"u","extra":{"x":[1]},"method":"PUT","headers":{}}})", "u",
                 "PUT", {}, std::nullopt},
        // The array form: exactly four values in order, the body possibly null.
        Accepted{R"({"request":["https://h/","PATCH",{"k":"v","K":"w"},"data"]})", "https://h/", "PATCH",
                 {{"k", "v"}, {"K", "w"}}, "data"},
        Accepted{R"({"request":["u","get",{},null]})", "u", "get", {}, std::nullopt},
        // Text is taken as it is, escapes decoded.
        Accepted{R"({"request":{"url":"u","method":"GET","headers":{"h":"caf\u00e9 \"q\""},"body":"line\n"}})", "u",
                 "GET", {{"h", "caf\xC3\xA9 \"q\""}}, "line\n"}));

// A rejected argument and the text expected after the fixed prefix.
struct Rejected {
  const char* args;
  std::string detail;
};

void PrintTo(const Rejected& c, std::ostream* os) { *os << c.args; }

class RejectedArgument : public testing::TestWithParam<Rejected> {};

TEST_P(RejectedArgument, NamesTheProblem) {
  const auto& c = GetParam();
  const auto result = read_request_argument(nlohmann::ordered_json::parse(c.args));
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  // The prefix is spelled out here rather than taken from the reader, so any change to its wording
  // fails every rejected case.
  EXPECT_EQ(std::get<std::string>(result), "invalid args `request` for command `native_http_fetch`: " + c.detail);
}

// read_object_form reads members in the order given and checks for url, method and headers only
// after the loop. So {"method":5,"url":6} reports the method's type and never a missing headers.
// Both 5 and -7 read as "integer", because describe treats signed and unsigned numbers alike.
INSTANTIATE_TEST_SUITE_P(
    ObjectForm, RejectedArgument,
    testing::Values(
        Rejected{R"({"request":{"method":"GET","headers":{}}})", "missing field `url`"},
        Rejected{R"({"request":{"url":"u","headers":{}}})", "missing field `method`"},
        Rejected{R"({"request":{"url":"u","method":"GET","body":"b"}})", "missing field `headers`"},
        Rejected{R"({"request":{}})", "missing field `url`"},
        Rejected{R"({"request":{"url":5,"method":"GET","headers":{}}})", "invalid type: integer `5`, expected a string"},
        Rejected{R"({"request":{"url":"u","method":null,"headers":{}}})", "invalid type: null, expected a string"},
        Rejected{R"({"request":{"url":-7,"method":"GET","headers":{}}})", "invalid type: integer `-7`, expected a string"},
        Rejected{R"({"request":{"url":["u"],"method":"GET","headers":{}}})", "invalid type: array, expected a string"},
        Rejected{R"({"request":{"url":"u","method":true,"headers":{}}})",
                 "invalid type: boolean `true`, expected a string"},
        Rejected{R"({"request":{"url":"u","method":"GET","headers":[]}})", "invalid type: array, expected an object"},
        Rejected{R"({"request":{"url":"u","method":"GET","headers":"a: b"}})",
                 R"(invalid type: string "a: b", expected an object)"},
        Rejected{R"({"request":{"url":"u","method":"GET","headers":{"a":"1","b":2}}})",
                 "invalid type: integer `2`, expected a string"},
        Rejected{R"({"request":{"url":"u","method":"GET","headers":{"a":null}}})", "invalid type: null, expected a string"},
        Rejected{R"({"request":{"url":"u","method":"GET","headers":{"a":{"b":"c"}}}})",
                 "invalid type: object, expected a string"},
        Rejected{R"({"request":{"url":"u","method":"GET","headers":{},"body":1.5}})",
                 "invalid type: floating point `1.5`, expected a string or null"},
        Rejected{R"({"request":{"url":"u","method":"GET","headers":{},"body":{"a":1}}})",
                 "invalid type: object, expected a string or null"},
        // The first problem in the order the members come; a wrong type before a missing field.
        Rejected{R"({"request":{"method":5,"url":6}})", "invalid type: integer `5`, expected a string"},
        Rejected{R"({"request":{"url":6}})", "invalid type: integer `6`, expected a string"}));

// The length is checked before any element, so a three-element array reports its length rather
// than a missing body. The body position alone accepts null, which is why 5 there expects "a
// string or null".
INSTANTIATE_TEST_SUITE_P(
    ArrayForm, RejectedArgument,
    testing::Values(Rejected{R"({"request":["u","GET",{}]})", "invalid length 3, expected 4 elements"},
                    Rejected{R"({"request":["u","GET",{},null,"x"]})", "invalid length 5, expected 4 elements"},
                    Rejected{R"({"request":[]})", "invalid length 0, expected 4 elements"},
                    Rejected{R"({"request":[1,"GET",{},null]})", "invalid type: integer `1`, expected a string"},
                    Rejected{R"({"request":["u","GET",[],null]})", "invalid type: array, expected an object"},
                    Rejected{R"({"request":["u","GET",{"a":false},null]})",
                             "invalid type: boolean `false`, expected a string"},
                    Rejected{R"({"request":["u","GET",{},5]})", "invalid type: integer `5`, expected a string or null"}));

// The key lookup is case-sensitive, so "Request" counts as missing. For long strings quote_string
// keeps 32 bytes: the 40-digit text keeps "0…01" plus an ellipsis. In the second, 31 digits are
// followed by two-byte é characters. Byte 32 is the second byte of the first é, so the cut steps
// back to 31 and drops the é whole.
INSTANTIATE_TEST_SUITE_P(
    Envelope, RejectedArgument,
    testing::Values(
        Rejected{R"({})", "missing field `request`"}, Rejected{R"({"Request":{}})", "missing field `request`"},
        Rejected{R"({"request":"https://h/"})", R"(invalid type: string "https://h/", expected an object or an array)"},
        Rejected{R"({"request":null})", "invalid type: null, expected an object or an array"},
        Rejected{R"({"request":18446744073709551615})",
                 "invalid type: integer `18446744073709551615`, expected an object or an array"},
        Rejected{R"([])", "invalid type: array, expected an object"},
        Rejected{R"(null)", "invalid type: null, expected an object"},
        Rejected{R"("request")", R"(invalid type: string "request", expected an object)"},
        // Long strings are cut short (on a character boundary) so that the message stays short.
        Rejected{R"({"request":"0123456789012345678901234567890123456789"})",
                 "invalid type: string \"01234567890123456789012345678901\xE2\x80\xA6\", expected an object or an array"},
        Rejected{R"({"request":"0123456789012345678901234567890\u00e9\u00e9"})",
                 "invalid type: string \"0123456789012345678901234567890\xE2\x80\xA6\", expected an object or an array"}));

// With exceptions off, "{" parses to a discarded value. It is not an object, so read_request
// rejects it at its first check, and describe names it "discarded value".
TEST(RequestArgument, DiscardedValueIsRejected) {
  const auto unparsed = nlohmann::ordered_json::parse("{", nullptr, false);
  ASSERT_TRUE(unparsed.is_discarded());
  const auto result = read_request_argument(unparsed);
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(std::get<std::string>(result),
            "invalid args `request` for command `native_http_fetch`: invalid type: discarded value, expected an object");
}

// ca_file is optional and read by read_string like url, so a number gets the same string-type
// rejection; the accepted cases above omit it and still pass.
TEST(RequestArgument, TheCaFileIsReadAsText) {
  const auto named = read_request_argument(nlohmann::ordered_json::parse(
      R"({"request":{"url":"https://h/","method":"GET","headers":{},"ca_file":"/etc/company/ca.pem"}})"));
  ASSERT_TRUE(std::holds_alternative<NativeHttpRequest>(named));
  EXPECT_EQ(std::get<NativeHttpRequest>(named).ca_file, "/etc/company/ca.pem");
  const auto wrong = read_request_argument(
      nlohmann::ordered_json::parse(R"({"request":{"url":"https://h/","method":"GET","headers":{},"ca_file":1}})"));
  ASSERT_TRUE(std::holds_alternative<std::string>(wrong));
  EXPECT_EQ(std::get<std::string>(wrong), "invalid args `request` for command `native_http_fetch`: invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace kestrin
