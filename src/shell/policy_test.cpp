#include "policy.hpp"

#include <gtest/gtest.h>

namespace kestrin::platform {
namespace {

using enum NavigationVerdict;

NavigationVerdict navigate(const char* uri) { return decide_navigation({uri, false, true}, shell_config().origin); }
NavigationVerdict open_new(const char* uri, bool gesture = true) {
  return decide_navigation({uri, true, gesture}, shell_config().origin);
}

TEST(NavigationPolicy, TheViewStaysOnTheShellsPages) {
  EXPECT_EQ(navigate("kestrin://localhost/index.html"), allow);
  EXPECT_EQ(navigate("kestrin://localhost/"), allow);
  EXPECT_EQ(navigate("kestrin://localhost/index.html#objects"), allow);
}

TEST(NavigationPolicy, NavigationsElsewhereAreDropped) {
  EXPECT_EQ(navigate("https://www.youtube.com/@Weaviate"), ignore);
  EXPECT_EQ(navigate("http://127.0.0.1:8083/v1/schema"), ignore);
  EXPECT_EQ(navigate("file:///etc/passwd"), ignore);
  EXPECT_EQ(navigate("about:blank"), ignore);
  EXPECT_EQ(navigate("data:text/html,<p>x</p>"), ignore);
  EXPECT_EQ(navigate("javascript:alert(1)"), ignore);
  EXPECT_EQ(navigate("kestrin://localhost.example/"), ignore);
  EXPECT_EQ(navigate("kestrin://elsewhere/index.html"), ignore);
  EXPECT_EQ(navigate(""), ignore);
}

TEST(NavigationPolicy, ANewBrowsingContextOpensWebAddressesInTheSystemBrowser) {
  EXPECT_EQ(open_new("https://www.youtube.com/@Weaviate"), open_externally);
  EXPECT_EQ(open_new("https://weaviate.io"), open_externally);
  EXPECT_EQ(open_new("http://example.com/x"), open_externally);
  EXPECT_EQ(open_new("HTTPS://EXAMPLE.COM/"), open_externally);
}

TEST(NavigationPolicy, ANewBrowsingContextIsOtherwiseDropped) {
  // Only a user's click hands an address to another program.
  EXPECT_EQ(open_new("https://weaviate.io", false), ignore);
  // Never a second shell window, never another scheme handler.
  EXPECT_EQ(open_new("kestrin://localhost/index.html"), ignore);
  EXPECT_EQ(open_new("file:///etc/passwd"), ignore);
  EXPECT_EQ(open_new("mailto:someone@example.com"), ignore);
  EXPECT_EQ(open_new("javascript:alert(1)"), ignore);
  EXPECT_EQ(open_new("https:///no-host"), ignore);
  EXPECT_EQ(open_new("https://"), ignore);
  EXPECT_EQ(open_new(" https://example.com"), ignore);
}

// The dev server's origin is accepted exactly, and only when the origin is configured with it.
TEST(NavigationPolicy, TheDevServerIsTheShellsOwnOnlyWhenConfigured) {
  ShellOrigin released = shell_config().origin;
  released.dev_server_prefix = "";
  ShellOrigin development = released;
  development.dev_server_prefix = "http://localhost:5173/";

  struct Case {
    const char* uri;
    NavigationVerdict released;
    NavigationVerdict development;
  };
  const Case cases[] = {
      {"http://localhost:5173/", ignore, allow},
      {"http://localhost:5173/index.html", ignore, allow},
      {"http://localhost:5173/?x=1#objects", ignore, allow},
      {"kestrin://localhost/index.html", allow, allow},
      {"http://localhost:5173", ignore, ignore},
      {"http://localhost:51730/", ignore, ignore},
      {"http://localhost:5174/", ignore, ignore},
      {"http://localhost/", ignore, ignore},
      {"http://127.0.0.1:5173/", ignore, ignore},
      {"https://localhost:5173/", ignore, ignore},
      {"http://localhost:5173.example.com/", ignore, ignore},
      {"http://localhost:5173@example.com/", ignore, ignore},
      {"ws://localhost:5173/", ignore, ignore},
      {" http://localhost:5173/", ignore, ignore},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_navigation({c.uri, false, true}, released), c.released) << c.uri;
    EXPECT_EQ(decide_navigation({c.uri, false, true}, development), c.development) << c.uri;
  }
  // A new browsing context is never the shell's, dev server or not.
  EXPECT_EQ(decide_navigation({"http://localhost:5173/", true, false}, development), ignore);
  EXPECT_EQ(decide_navigation({"http://localhost:5173/", true, true}, development), open_externally);
}

TEST(NavigationPolicy, WebAddresses) {
  EXPECT_TRUE(is_web_address("https://a"));
  EXPECT_TRUE(is_web_address("Http://a/b"));
  EXPECT_FALSE(is_web_address("ftp://a"));
  EXPECT_FALSE(is_web_address("http:a"));
  EXPECT_FALSE(is_web_address("kestrin://localhost/"));
}

}  // namespace
}  // namespace kestrin::platform
