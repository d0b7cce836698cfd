// The bodies kept for the page: unguessable keys, one read each, dropped when old or when the page goes.
#include "reply_bodies.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrin::platform {
namespace {

using namespace std::chrono_literals;
using Clock = ReplyBodies::Clock;

TEST(ReplyBodies, AKeyReadsItsBodyOnce) {
  ReplyBodies bodies;
  const std::string large(3 << 20, 'x');
  const std::string first = bodies.keep(large);
  const std::string second = bodies.keep("second");
  EXPECT_EQ(bodies.take(second), "second");
  EXPECT_EQ(bodies.take(second), std::nullopt);
  EXPECT_EQ(bodies.take(first), large);
  EXPECT_EQ(bodies.take(first), std::nullopt);
  EXPECT_TRUE(bodies.empty());
}

TEST(ReplyBodies, KeysAreLongRandomAndNeverRepeat) {
  ReplyBodies bodies;
  std::set<std::string> keys;
  for (int i = 0; i < 1000; ++i) {
    const std::string key = bodies.keep("x");
    ASSERT_EQ(key.size(), 64u);
    ASSERT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 1000u);
  // Nothing but the exact key reads a body: no prefix, no other case, no neighbour.
  const std::string key = bodies.keep("kept");
  std::string upper = key;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& wrong : {std::string(), key.substr(0, 63), key + "0", upper, std::string(64, '0')}) {
    EXPECT_EQ(bodies.take(wrong), std::nullopt) << wrong;
  }
  EXPECT_EQ(bodies.take(key), "kept");
}

TEST(ReplyBodies, UnreadBodiesGoAfterTheirLifetimeOrWithThePage) {
  ReplyBodies bodies(60s);
  const Clock::time_point start{};
  const std::string old_key = bodies.keep("old", start);
  const std::string new_key = bodies.keep("new", start + 30s);
  EXPECT_EQ(bodies.take(old_key, start + 60s), std::nullopt);
  EXPECT_EQ(bodies.take(new_key, start + 89s), "new");

  const std::string a = bodies.keep("a", start);
  bodies.drop_expired(start + 59s);
  EXPECT_FALSE(bodies.empty());
  bodies.drop_expired(start + 60s);
  EXPECT_TRUE(bodies.empty());
  EXPECT_EQ(bodies.take(a, start), std::nullopt);

  const std::string b = bodies.keep("b");
  bodies.clear();
  EXPECT_EQ(bodies.take(b), std::nullopt);
}

TEST(ReplyBodies, AddressesUnderTheShellsOrigin) {
  const std::string key(64, 'a');
  const std::string url = reply_body_url("kestrin://localhost/", key);
  EXPECT_EQ(url, "kestrin://localhost/reply-body/" + key);
  struct Case {
    const char* path;
    std::optional<std::string_view> key;
  };
  const Case table[] = {
      {"/reply-body/abc", "abc"},
      {"/reply-body/", ""},
      {"/reply-body", std::nullopt},
      {"reply-body/abc", std::nullopt},
      {"/assets/reply-body/abc", std::nullopt},
      {"/index.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : table) EXPECT_EQ(reply_body_key(c.path), c.key) << c.path;
}

}  // namespace
}  // namespace kestrin::platform
