#include "bridge_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace kestrin::platform {
namespace {

BridgeMessage parsed(std::string_view text) {
  auto result = parse_bridge_message(text);
  EXPECT_TRUE(std::holds_alternative<BridgeMessage>(result)) << std::get<std::string>(result);
  return std::get<BridgeMessage>(std::move(result));
}

std::string rejection(std::string_view text) {
  auto result = parse_bridge_message(text);
  EXPECT_TRUE(std::holds_alternative<std::string>(result));
  return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "";
}

TEST(BridgeMessage, ReadsCommandAndArgumentsInTheirOrder) {
  const BridgeMessage message =
      parsed(R"({"command":"native_http_fetch","args":{"request":{"url":"https://x","method":"GET","headers":{"b":"2","a":"1"}}}})");
  EXPECT_EQ(message.command, "native_http_fetch");
  EXPECT_EQ(message.args["request"]["headers"].dump(), R"({"b":"2","a":"1"})");
  EXPECT_EQ(message.args.begin().key(), "request");
}

TEST(BridgeMessage, MissingArgumentsAreNull) {
  EXPECT_TRUE(parsed(R"({"command":"nope"})").args.is_null());
  EXPECT_TRUE(parsed(R"({"args":[1],"command":"x"})").args.is_array());
}

TEST(BridgeMessage, NamesAreTakenAsGiven) {
  EXPECT_EQ(parsed(R"({"command":"Native_HTTP_fetch "})").command, "Native_HTTP_fetch ");
  EXPECT_EQ(parsed(R"({"command":""})").command, "");
}

TEST(BridgeMessage, MalformedMessagesAreRejected) {
  EXPECT_EQ(rejection(""), "Invalid invocation: not an object");
  EXPECT_EQ(rejection("null"), "Invalid invocation: not an object");
  EXPECT_EQ(rejection("[\"native_http_fetch\"]"), "Invalid invocation: not an object");
  EXPECT_EQ(rejection("{\"command\":"), "Invalid invocation: not an object");
  EXPECT_EQ(rejection("{}"), "Invalid invocation: no command name");
  EXPECT_EQ(rejection(R"({"command":42})"), "Invalid invocation: no command name");
}

TEST(BridgeMessage, OnlyMessagesWithTheFrameTokenAreRead) {
  const std::string token = new_frame_token();
  EXPECT_EQ(token.size(), 32U);
  EXPECT_NE(token, new_frame_token());
  const auto read = parse_bridge_message(R"({"command":"x","args":{},"frame":")" + token + "\"}", token);
  ASSERT_TRUE(std::holds_alternative<BridgeMessage>(read));
  EXPECT_EQ(std::get<BridgeMessage>(read).command, "x");
  for (const std::string& text : {std::string(R"({"command":"x"})"), std::string(R"({"command":"x","frame":"0"})"),
                                 std::string(R"({"command":"x","frame":null})"), R"({"command":"x","frame":")" + token + "0\"}"}) {
    const auto refused = parse_bridge_message(text, token);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused)) << text;
    EXPECT_EQ(std::get<std::string>(refused), kForeignFrameRejection) << text;
  }
  EXPECT_NE(bridge_script(kBridgeGlobal, kBridgeHandler, token).find("postMessage({ command, args, frame: \"" + token + "\" })"),
            std::string::npos);
}

TEST(BridgeMessage, ResultsAreJsonData) {
  nlohmann::ordered_json result = {{"ok", true}, {"body", "</script><script>alert(1)</script>"}};
  EXPECT_EQ(result_json(result), R"({"ok":true,"body":"</script><script>alert(1)</script>"})");
  // Invalid UTF-8 in a text does not fail the answer.
  EXPECT_EQ(result_json(nlohmann::ordered_json("a\xFFz")), "\"a\xEF\xBF\xBDz\"");
}

TEST(BridgeScript, UserScriptPatternsLeaveOutThePort) {
  EXPECT_EQ(user_script_pattern("kestrin://localhost/"), "kestrin://localhost/*");
  EXPECT_EQ(user_script_pattern("http://localhost:5173/"), "http://localhost/*");
  EXPECT_EQ(user_script_pattern("http://[::1]:5173/"), "http://[::1]/*");
  EXPECT_EQ(user_script_pattern("http://[::1]/"), "http://[::1]/*");
}

TEST(BridgeScript, ScriptForPagesChecksTheExactPrefix) {
  EXPECT_EQ(script_for_pages("f();", "http://localhost:5173/"),
            "if (window.location.href.startsWith(\"http://localhost:5173/\")) { f(); }");
}

TEST(BridgeScript, DefinesAFrozenInvokeOnTheGlobal) {
  const std::string script = bridge_script(kBridgeGlobal, kBridgeHandler);
  EXPECT_NE(script.find("'__KESTRIN_IPC__'"), std::string::npos);
  EXPECT_NE(script.find("Object.freeze"), std::string::npos);
  EXPECT_NE(script.find("writable: false, configurable: false"), std::string::npos);
  EXPECT_NE(script.find("window.webkit.messageHandlers.kestrin.postMessage({ command, args })"), std::string::npos);
}

}  // namespace
}  // namespace kestrin::platform
