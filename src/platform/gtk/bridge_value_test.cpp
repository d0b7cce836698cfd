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

/// The whole of `stream`, read in the pieces a loader reads.
std::string read_all(GInputStream* stream) {
  std::string all;
  char piece[64 * 1024];
  gssize got = 0;
  while ((got = g_input_stream_read(stream, piece, sizeof piece, nullptr, nullptr)) > 0) all.append(piece, got);
  EXPECT_EQ(got, 0);
  return all;
}

TEST(BridgeValue, ALargeBodyIsKeptForThePageAndNamedByItsAddress) {
  JSCContext* context = jsc_context_new();
  ReplyBodies bodies;
  const BodyOutlet outlet{bodies, "kestrin://localhost/"};
  const std::string small(kStreamedBodyBytes - 1, 's');
  std::string large(kStreamedBodyBytes, 'x');
  large.replace(0, 6, "h\xC3\xA9\0\"y", 6);

  // Below the threshold, the body stays in the value and nothing is kept.
  JSCValue* value = result_value(context, kRecord, small, &outlet);
  JSCValue* body = jsc_value_object_get_property(value, "body");
  char* text = jsc_value_to_string(body);
  EXPECT_EQ(std::string(text), small);
  EXPECT_TRUE(bodies.empty());
  g_free(text);
  g_object_unref(body);
  g_object_unref(value);

  // From it on, the record names the body's address in its place, and the address reads the body once.
  value = result_value(context, kRecord, large, &outlet);
  const std::string json = as_json(value);
  const std::string prefix = R"({"ok":true,"status":200,"statusText":"OK","headers":{"content-type":"text/csv"},"body_url":"kestrin://localhost/reply-body/)";
  ASSERT_EQ(json.rfind(prefix, 0), 0u) << json;
  const std::string key = json.substr(prefix.size(), 64);
  EXPECT_EQ(json.substr(prefix.size() + 64), "\"}");
  g_object_unref(value);
  auto kept = bodies.take(key);
  ASSERT_TRUE(kept);
  EXPECT_EQ(bodies.take(key), std::nullopt);
  GInputStream* stream = bytes_stream(std::move(*kept));
  EXPECT_EQ(read_all(stream), large);
  g_object_unref(stream);

  // Without an outlet (a page of another origin), a large body stays in the value.
  value = result_value(context, kRecord, large);
  body = jsc_value_object_get_property(value, "body");
  JSCValue* length = jsc_value_object_get_property(body, "length");
  EXPECT_EQ(jsc_value_to_double(length), static_cast<double>(large.size() - 1));  // "é" is one character
  EXPECT_TRUE(bodies.empty());
  g_object_unref(length);
  g_object_unref(body);
  g_object_unref(value);
  g_object_unref(context);
}

}  // namespace
}  // namespace kestrin::platform::gtk
