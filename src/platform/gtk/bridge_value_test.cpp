// The script value of a command's result: the JSON text read as it is, the body set apart in its place.
#include "bridge_value.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrin::platform::gtk {
namespace {

const std::string kRecord = R"({"ok":true,"status":200,"statusText":"OK","headers":{"content-type":"text/csv"},"body":""})";

std::string as_json(JSCValue* value) {
  char* text = jsc_value_to_json(value, 0);
  std::string json = text != nullptr ? text : "(none)";
  g_free(text);
  return json;
}

TEST(BridgeValue, TheBodyTakesItsPlaceInTheRecord) {
  JSCContext* context = jsc_context_new();
  struct Case {
    const char* what;
    std::optional<std::string> body;
    std::string expected;
  };
  const Case table[] = {
      {"no body given: the JSON as it is", std::nullopt, kRecord},
      {"an empty body", std::string(), kRecord},
      {"text beyond ASCII, quotes and a NUL", std::string("h\xC3\xA9 \"x\"\n\0y", 10),
       R"({"ok":true,"status":200,"statusText":"OK","headers":{"content-type":"text/csv"},"body":"hé \"x\"\n\u0000y"})"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    JSCValue* value = result_value(context, kRecord, c.body);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(as_json(value), c.expected);
    g_object_unref(value);
  }
  const std::string large(8 << 20, 'x');
  JSCValue* value = result_value(context, kRecord, large);
  JSCValue* body = jsc_value_object_get_property(value, "body");
  char* text = jsc_value_to_string(body);
  EXPECT_EQ(std::string(text), large);
  g_free(text);
  g_object_unref(body);
  g_object_unref(value);
  EXPECT_EQ(result_value(context, "not json", std::string("x")), nullptr);
  g_object_unref(context);
}

}  // namespace
}  // namespace kestrin::platform::gtk
